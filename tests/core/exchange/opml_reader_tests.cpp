// Reading feed lists: the listparser corpus as a table, hand-made files that other
// readers and hostile files write, and the typed lines of the add-several screen.
#include "shared_data.h"

#include "core/exchange/import_list.h"
#include "core/exchange/opml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace quillet;
namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> eval_lines(const std::string& bytes) {
    std::vector<std::string> out;
    std::istringstream lines(bytes.substr(0, bytes.find("-->")));
    for (std::string line; std::getline(lines, line);)
        if (const auto at = line.find("Eval:"); at != std::string::npos) out.push_back(line.substr(at + 5));
    return out;
}

enum class verdict { pass, fail, skip };

// Judges the Eval lines about the feeds' addresses and titles and their number; the
// corpus's other keys (categories, tags, lists, head data, bozo) are no part of what an
// import takes, and are skipped.
verdict judge(const std::string& expression, const import_list& list) {
    static const std::string feed = R"(result\[["']feeds["']\]\[(\d)\]\[["'](url|title)["']\])";
    static const std::string quoted = R"(["']([^"']*)["'])";
    static const std::regex count(R"(^\s*len\(result\[["']feeds["']\]\) == (\d+)\s*$)");
    static const std::regex none(R"(^\s*not result\[["']feeds["']\]\s*$)");
    static const std::regex equals("^\\s*" + feed + " == " + quoted + "\\s*$");
    static const std::regex same("^\\s*" + feed + " == " + feed + "\\s*$");
    static const std::regex among("^\\s*" + quoted + " in \\((.*)\\)\\s*$");
    const auto value = [&](const std::string& index, const std::string& field) -> std::optional<std::string> {
        const auto i = static_cast<std::size_t>(std::stoul(index));
        if (i >= list.entries.size()) return std::nullopt;
        return field == "url" ? list.entries[i].address : list.entries[i].title.value_or("");
    };
    const auto result = [](bool holds) { return holds ? verdict::pass : verdict::fail; };
    std::smatch m;
    if (std::regex_match(expression, m, count)) return result(list.entries.size() == std::stoul(m[1]));
    if (std::regex_match(expression, m, none)) return result(list.entries.empty());
    if (std::regex_match(expression, m, equals)) return result(value(m[1], m[2]) == m[3].str());
    if (std::regex_match(expression, m, same)) {
        const auto a = value(m[1], m[2]);
        return result(a && a == value(m[3], m[4]));
    }
    if (std::regex_match(expression, m, among) && m[2].str().find("['feeds']") != std::string::npos) {
        const std::string wanted = m[1];
        return result(std::any_of(list.entries.begin(), list.entries.end(),
                                  [&](const import_entry& e) { return e.address == wanted; }));
    }
    return verdict::skip;
}

// Files whose feed expectations the reader does not meet, and why.
const std::map<std::string, std::string> kUnmet = {
    {"malformed/concatenated-documents.xml",
     "a second document after the first one's end is not read; XML allows one root"},
    {"opml/outline_text-overrides_title.xml", "the program names a feed by its title first and its text second"},
    {"rdf/foaf_agent-multiple_weblogs.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_agent-title-1.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_agent-title-2.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_agent-title-whitespace.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_agent-url-2.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_agent-url-whitespace.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_agent-url.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_group-1.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_group-2.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_group-duplication-1.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_group-duplication-2.xml", "FOAF reading lists are not outline lists"},
    {"rdf/foaf_group-no_name.xml", "FOAF reading lists are not outline lists"},
    {"rdf/opportunities/rdf-foaf_Document-woven-1.xml", "FOAF reading lists are not outline lists"},
    {"rdf/opportunities/rdf-foaf_Document-woven-2.xml", "FOAF reading lists are not outline lists"},
    {"rdf/yandex/ya_blogActivity-ensure_name.xml", "Yandex blog lists are not outline lists"},
    {"rdf/yandex/ya_blogActivity-ya_Comments-url.xml", "Yandex blog lists are not outline lists"},
    {"rdf/yandex/ya_blogActivity-ya_Posts-url.xml", "Yandex blog lists are not outline lists"},
    {"opml/outline_type-source.xml",
     "an outline naming another subscription list by xmlUrl is taken as a feed; its fetch fails and is reported"},
};

TEST(OpmlReader, ListparserCorpusAddressesAndTitles) {
    QUILLET_REQUIRE_TESTDATA(root, "listparser");
    std::map<std::string, std::string> failed;  // file -> first failing line
    std::size_t judged = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".xml") continue;
        const std::string name = fs::relative(e.path(), root).generic_string();
        const std::string bytes = read_bytes(e.path());
        const import_list list = read_opml(bytes).list;
        for (const auto& line : eval_lines(bytes)) {
            const verdict v = judge(line, list);
            if (v == verdict::skip) continue;
            ++judged;
            if (v == verdict::fail && !failed.count(name)) failed[name] = line;
        }
    }
    EXPECT_GT(judged, 60u) << "the corpus's feed expectations were read";
    for (const auto& [name, line] : failed)
        EXPECT_TRUE(kUnmet.count(name)) << name << " fails:" << line;
    for (const auto& [name, why] : kUnmet)
        EXPECT_TRUE(failed.count(name)) << name << " is listed as unmet (" << why << ") but now passes";
}

struct reading_case {
    const char* what;
    std::string xml;
    std::vector<import_entry> entries;
    std::vector<std::string> skipped = {};
};

void expect_reading(const reading_case& c) {
    const import_list list = read_opml(c.xml).list;
    EXPECT_EQ(list.entries, c.entries) << c.what;
    EXPECT_EQ(list.skipped, c.skipped) << c.what;
}

std::string opml(const std::string& body) { return R"(<?xml version="1.0"?><opml version="1.0"><body>)" + body + "</body></opml>"; }

TEST(OpmlReader, OutlinesAsOtherReadersWriteThem) {
    const reading_case cases[] = {
        {"entities decoded in addresses and names",
         opml(R"(<outline title="Tom &amp; Jerry &lt;3 &#233;t&#xE9;" xmlUrl="http://a.example/f?x=1&amp;y=2"/>)"),
         {{"http://a.example/f?x=1&y=2", "Tom & Jerry <3 été"}}},
        {"HTML's named characters",
         opml(R"(<outline title="arch&aelig;ology&nbsp;now" xmlUrl="http://a.example/f"/>)"),
         {{"http://a.example/f", "archæology\u00a0now"}}},
        {"single quotes and blanks around the equals sign",
         opml(R"(<outline title = 'Quoted "name"' xmlUrl = 'http://a.example/f' />)"),
         {{"http://a.example/f", "Quoted \"name\""}}},
        {"a name inside another value",
         opml(R"(<outline text="Subtitles" title="Real" xmlUrl="http://a.example/f"/>)"),
         {{"http://a.example/f", "Real"}}},
        {"text only", opml(R"(<outline text="Only text" type="rss" xmlUrl="http://a.example/f"/>)"),
         {{"http://a.example/f", "Only text"}}},
        {"no name at all", opml(R"(<outline type="rss" xmlUrl="http://a.example/f"/>)"), {{"http://a.example/f", {}}}},
        {"a folder's title names the next feed without a name, and only that one",
         opml(R"(<outline title="News"><outline xmlUrl="http://a.example/1"/><outline xmlUrl="http://a.example/2"/>)"
              R"(<outline text="Own" xmlUrl="http://a.example/3"/></outline>)"),
         {{"http://a.example/1", "News"}, {"http://a.example/2", {}}, {"http://a.example/3", "Own"}}},
        {"the last attribute of an outline that is not empty",
         opml("<outline title=\"Open\" xmlUrl=\"http://a.example/f\">\n  </outline>"),
         {{"http://a.example/f", "Open"}}},
        {"other letter cases of the names",
         opml(R"(<outline TITLE="Loud" xmlURL="http://a.example/f"/>)"), {{"http://a.example/f", "Loud"}}},
        {"blanks around addresses and inside names",
         opml("<outline title=\"\n   Two\n   words  \" xmlUrl=\"  http://a.example/f \n\"/>"),
         {{"http://a.example/f", "Two words"}}},
        {"empty addresses and repeats are left out",
         opml(R"(<outline title="Empty" xmlUrl=""/><outline title="A" xmlUrl="http://a.example/f"/>)"
              R"(<outline title="Again" xmlUrl="http://a.example/f"/>)"),
         {{"http://a.example/f", "A"}}},
        {"addresses that are no web address are skipped and named",
         opml(R"x(<outline title="x" xmlUrl="javascript:alert(1)"/><outline title="y" xmlUrl="file:///etc/passwd"/>)x"
              R"(<outline title="z" xmlUrl="http://a.example/&#9;tab"/><outline title="ok" xmlUrl="https://b.example/"/>)"),
         {{"https://b.example/", "ok"}},
         {"javascript:alert(1)", "file:///etc/passwd", "http://a.example/?tab"}},
        {"no namespace needed, and broken markup forgiven",
         R"(<opml><body><outline title="A" xmlUrl="http://a.example/1"><outline title="B" xmlUrl="http://a.example/2">)",
         {{"http://a.example/1", "A"}, {"http://a.example/2", "B"}}},
        {"a file cut short: the outlines before the cut",
         R"(<opml><body><outline title="A" xmlUrl="http://a.example/1"/><outline title="B" xm)",
         {{"http://a.example/1", "A"}}},
        {"not a list", "just some text", {}},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), {}},
    };
    for (const auto& c : cases) expect_reading(c);
}

TEST(OpmlReader, FilesInOtherEncodingsAreReadByTheirDeclaration) {
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><opml><body><outline title=\"Caf\xe9\" xmlUrl=\"http://a.example/f\"/></body></opml>";
    EXPECT_EQ(read_opml(latin1).list.entries, (std::vector<import_entry>{{"http://a.example/f", "Café"}}));

    std::string utf16 = "\xff\xfe";  // little-endian, with its byte-order mark
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><opml><body><outline title=\"Caf")) utf16 += {c, '\0'};
    utf16 += "\xe9";
    utf16 += '\0';
    for (char c : std::string("\" xmlUrl=\"http://a.example/f\"/></body></opml>")) utf16 += {c, '\0'};
    EXPECT_EQ(read_opml(utf16).list.entries, (std::vector<import_entry>{{"http://a.example/f", "Café"}}));
}

TEST(OpmlReader, BytesThatAreNotTextAreMendedInNamesAndRefusedInAddresses) {
    const import_list list = read_opml(opml("<outline title=\"Bad \xff name\" xmlUrl=\"http://a.example/1\"/>"
                                            "<outline title=\"B\" xmlUrl=\"http://a.example/\xfe\"/>")).list;
    EXPECT_EQ(list.entries, (std::vector<import_entry>{{"http://a.example/1", "Bad \xef\xbf\xbd name"}}));
    EXPECT_EQ(list.skipped, std::vector<std::string>{"http://a.example/\xef\xbf\xbd"});
    EXPECT_TRUE(list.text_replaced);
    EXPECT_NE(found_in_file_message(list).find("not valid text"), std::string::npos);
}

std::string with_entities(const std::string& declarations, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE opml [" + declarations + "]>\n<opml><body>" + body + "</body></opml>";
}

TEST(OpmlReader, DeclaredEntitiesStayInsideTheFile) {
    const std::string outside = R"(<!ENTITY secret SYSTEM "file:///etc/hostname"> <!ENTITY far SYSTEM "http://127.0.0.1:1/x">
        <!ENTITY local "Local"> <!ENTITY base "http://a.example">)";
    const reading_case cases[] = {
        {"an entity outside the file is not read, and the name shows what was not",
         with_entities(outside, R"(<outline title="a&secret;&far;b &local;" xmlUrl="http://a.example/f"/>)"),
         {{"http://a.example/f", "a&secret;&far;b Local"}}},
        {"an address made with a declared entity",
         with_entities(outside, R"(<outline title="T" xmlUrl="&base;/f?a=1&amp;b=2"/>)"),
         {{"http://a.example/f?a=1&b=2", "T"}}},
        {"an address that could not be read whole is left out, not shortened",
         with_entities(outside, R"(<outline title="A" xmlUrl="http://a.example/&secret;f"/>)"
                                R"(<outline title="B" xmlUrl="http://a.example/&nowhere;g"/>)"
                                R"(<outline title="C" xmlUrl="http://a.example/h"/>)"),
         {{"http://a.example/h", "C"}},
         {"http://a.example/&secret;f", "http://a.example/&nowhere;g"}},
        {"an undeclared name in a file without a declaration",
         opml(R"(<outline title="A" xmlUrl="http://a.example/&nowhere;g"/>)"), {}, {"http://a.example/&nowhere;g"}},
    };
    for (const auto& c : cases) expect_reading(c);
}

TEST(OpmlReader, AFileWhoseEntitiesExpandItManyTimesIsRefusedAtOnce) {
    std::string laughs = " <!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        laughs += " <!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    std::string big_entity_used_often;
    for (int i = 0; i < 2000; ++i)
        big_entity_used_often += "<outline title=\"&big;\" xmlUrl=\"http://a.example/" + std::to_string(i) + "\"/>";
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"nested entities", with_entities(laughs, R"(<outline title="&l9;" xmlUrl="http://a.example/1"/>)"
                                                  R"(<outline title="Fine" xmlUrl="http://a.example/2"/>)")},
        {"nested entities in an address", with_entities(laughs, R"(<outline xmlUrl="http://a.example/&l9;"/>)")},
        {"one large entity used many times",
         with_entities("<!ENTITY big \"" + std::string(100000, 'x') + "\">", big_entity_used_often)},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const feed_list_reading reading = read_opml(c.xml);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
        EXPECT_TRUE(reading.list.entries.empty()) << c.what;
        EXPECT_NE(reading.refusal.find("many times larger"), std::string::npos) << c.what;
    }
    EXPECT_EQ(read_opml(with_entities("<!ENTITY n \"Name\">", R"(<outline title="&n; &n;" xmlUrl="http://a.example/"/>)"))
                  .refusal,
              "")
        << "a few entities are fine";
}

TEST(OpmlReader, AHugeListIsReadWhole) {
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "<outline text=\"Feed " + std::to_string(i) + "\" xmlUrl=\"http://a.example/" + std::to_string(i) + "\"/>\n";
    const import_list list = read_opml(opml(body)).list;
    ASSERT_EQ(list.entries.size(), 20000u);
    EXPECT_EQ(list.entries[19999], (import_entry{"http://a.example/19999", "Feed 19999"}));

    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<outline title=\"d\">";
    EXPECT_NO_THROW(read_opml(opml(deep + "<outline xmlUrl=\"http://a.example/f\"/>")));
}

TEST(AddressLines, LinesBeginningWithHttpAreTaken) {
    const import_list list = addresses_from_lines(
        "http://a.example/1\n\nexample.org/feed\n https://b.example/blank-before\r\nhttps://c.example/after   \r\n"
        "http://a.example/1\nhttpx://d.example/\nhttp://e.example/a b");
    EXPECT_EQ(list.entries, (std::vector<import_entry>{{"http://a.example/1", {}}, {"https://c.example/after", {}}}));
    EXPECT_EQ(list.skipped, (std::vector<std::string>{"httpx://d.example/", "http://e.example/a b"}));
    EXPECT_EQ(found_in_lines_message(list),
              "2 URL's found. Now processing.\n\nThese were left out, as they are not web addresses:\n"
              "httpx://d.example/\nhttp://e.example/a b");
    EXPECT_TRUE(addresses_from_lines("").entries.empty());
    EXPECT_TRUE(addresses_from_lines("example.org\nftp://x/").entries.empty());
}

TEST(AddressLines, LongListsOfSkippedAddressesAreCut) {
    std::vector<std::string> many;
    for (std::size_t i = 1; i <= 25; ++i) many.emplace_back(i, 'x');
    const std::string text = listed_lines(many);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
    EXPECT_TRUE(text.ends_with("\n" + std::string(20, 'x') + "\nand 5 more."));
}

}  // namespace
