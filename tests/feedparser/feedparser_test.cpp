#include "core/feedparser/feedparser.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quillet::ordered_json;
using quillet::parsed_feed;
using quillet::feedparser::parse;
using quillet::feedparser::parse_options;

const char* const rss_namespaces =
    " xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\""
    " xmlns:podcast=\"https://podcastindex.org/namespace/1.0\""
    " xmlns:content=\"http://purl.org/rss/1.0/modules/content/\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:media=\"http://search.yahoo.com/mrss/\"";

std::string channel(const std::string& body) {
    return std::string("<rss version=\"2.0\"") + rss_namespaces + "><channel><title>C</title>" + body + "</channel></rss>";
}
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
std::string item(const std::string& body) { return channel("<item>" + body + "</item>"); }
std::string atom(const std::string& body) { return "<feed xmlns=\"http://www.w3.org/2005/Atom\">" + body + "</feed>"; }

// A field of the stored form, by JSON pointer ("/entries/0/title"), and its expected JSON
// (compared without regard to key order), or nullptr when the field must be absent.
struct check {
    const char* pointer;
    const char* expected;
};

ordered_json stored_form(const parsed_feed& f) {
    ordered_json j = quillet::to_json(f);
    EXPECT_NO_THROW((void)j.dump()) << "the result must be storable (valid UTF-8)";
    return j;
}

void expect_fields(const parsed_feed& f, const std::vector<check>& checks) {
    const ordered_json j = stored_form(f);
    for (const auto& c : checks) {
        SCOPED_TRACE(c.pointer);
        const ordered_json::json_pointer at(c.pointer);
        if (!c.expected) {
            EXPECT_FALSE(j.contains(at));
            continue;
        }
        ASSERT_TRUE(j.contains(at));
        EXPECT_EQ(nlohmann::json::parse(j.at(at).dump()), nlohmann::json::parse(c.expected));
    }
}

TEST(FeedParser, RecognisesEachFormat) {
    struct format_case {
        const char* name;
        std::string doc;
        const char* version;
    };
    const std::vector<format_case> cases = {
        {"rss 0.90",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://my.netscape.com/rdf/simple/0.9/\">"
         "<channel><title>C</title></channel><item><title>I</title></item></rdf:RDF>",
         "rss090"},
        {"rss 0.91 netscape",
         "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
         "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">"
         "<rss version=\"0.91\"><channel><title>C</title><item><title>I</title></item></channel></rss>",
         "rss091n"},
        {"rss 0.91 userland", "<rss version=\"0.91\"><channel><title>C</title><item><title>I</title></item></channel></rss>", "rss091u"},
        {"rss 0.92", "<rss version=\"0.92\"><channel><title>C</title><item><title>I</title></item></channel></rss>", "rss092"},
        {"rss 0.93", "<rss version=\"0.93\"><channel><title>C</title><item><title>I</title></item></channel></rss>", "rss093"},
        {"rss 0.94", "<rss version=\"0.94\"><channel><title>C</title><item><title>I</title></item></channel></rss>", "rss094"},
        {"rss 2.0", item("<title>I</title>"), "rss20"},
        {"rss without version", "<rss><channel><title>C</title><item><title>I</title></item></channel></rss>", "rss"},
        {"rss 1.0",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\">"
         "<channel rdf:about=\"http://e/\"><title>C</title></channel><item rdf:about=\"http://e/1\"><title>I</title></item></rdf:RDF>",
         "rss10"},
        {"atom 0.3", "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><title>C</title><entry><title>I</title></entry></feed>",
         "atom03"},
        {"atom 1.0", atom("<title>C</title><entry><title>I</title></entry>"), "atom10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const parsed_feed f = parse(c.doc);
        EXPECT_FALSE(f.bozo) << f.bozo_exception;
        EXPECT_EQ(f.version, c.version);
        EXPECT_EQ(quillet::channel_title(f), "C");
        ASSERT_TRUE(f.entries && f.entries->size() == 1);
        EXPECT_EQ(quillet::entry_title(f.entries->front()), "I");
    }
}

TEST(FeedParser, WellFormedXmlThatIsNoFeedHasNoChannelOrEntries) {
    const parsed_feed f = parse("<html><body><p>Not a feed</p></body></html>");
    EXPECT_FALSE(f.bozo);
    EXPECT_EQ(f.version, "");
    EXPECT_FALSE(f.feed);
    EXPECT_FALSE(f.entries);
}

TEST(FeedParser, ReadsTheFieldsUnderTheLibraryNames) {
    struct field_case {
        const char* name;
        std::string doc;
        std::vector<check> checks;
        parse_options options = {};
    };
    const std::vector<field_case> cases = {
        {"missing title is absent, empty title is empty", channel("<item><link>http://a/</link></item><item><title></title></item>"),
         {{"/entries/0/title", nullptr}, {"/entries/1/title", R"("")"}}},
        {"XML escapes give text, escaped HTML stays HTML",
         item("<title>AT&amp;T &#8217;s</title><description>&lt;p&gt;Hi &amp;amp; bye&lt;/p&gt;</description>"),
         {{"/entries/0/title", R"("AT&T ’s")"}, {"/entries/0/summary", R"("<p>Hi &amp; bye</p>")"}}},
        {"CDATA is taken as it stands", item("<description><![CDATA[ <p>a &amp; b</p> ]]></description>"),
         {{"/entries/0/summary", R"("<p>a &amp; b</p>")"}}},
        {"content:encoded alone is also the summary", item("<content:encoded><![CDATA[<p>Full</p>]]></content:encoded>"),
         {{"/entries/0/content", R"("<p>Full</p>")"}, {"/entries/0/summary", R"("<p>Full</p>")"}}},
        {"description and content:encoded stay apart",
         item("<content:encoded>Full</content:encoded><description>Short</description>"),
         {{"/entries/0/content", R"("Full")"}, {"/entries/0/summary", R"("Short")"}}},
        {"a second summary-like element becomes the content",
         item("<itunes:summary>Short</itunes:summary><description>Long</description>"),
         {{"/entries/0/summary", R"("Short")"}, {"/entries/0/content", R"("Long")"}}},
        {"enclosure is a link and an enclosure",
         item("<enclosure url=\"http://m/e.mp3\" length=\"123\" type=\"audio/mpeg\"/>"),
         {{"/entries/0/links/0", R"({"href":"http://m/e.mp3","length":"123","type":"audio/mpeg","rel":"enclosure"})"},
          {"/entries/0/enclosures/0", R"({"href":"http://m/e.mp3","length":"123","type":"audio/mpeg"})"}}},
        {"permalink guid doubles as the link", item("<guid>http://e/1</guid>"),
         {{"/entries/0/id", R"("http://e/1")"}, {"/entries/0/link", R"("http://e/1")"}, {"/entries/0/guidislink", "true"}}},
        {"guid that is no permalink is no link", item("<guid isPermaLink=\"false\">abc</guid>"),
         {{"/entries/0/id", R"("abc")"}, {"/entries/0/link", nullptr}}},
        {"link element gives link and links", item("<link>http://e/1</link>"),
         {{"/entries/0/link", R"("http://e/1")"},
          {"/entries/0/links/0", R"({"rel":"alternate","type":"text/html","href":"http://e/1"})"}}},
        {"itunes episode fields",
         item("<itunes:duration>1:02:03</itunes:duration><itunes:season>2</itunes:season><itunes:episode>5</itunes:episode>"
              "<itunes:episodeType>full</itunes:episodeType><itunes:explicit>yes</itunes:explicit>"
              "<itunes:image href=\"http://i/e.jpg\"/><itunes:author>Host</itunes:author>"),
         {{"/entries/0/itunes_duration", R"("1:02:03")"}, {"/entries/0/itunes_season", R"("2")"},
          {"/entries/0/itunes_episode", R"("5")"}, {"/entries/0/itunes_episodetype", R"("full")"},
          {"/entries/0/itunes_explicit", "true"}, {"/entries/0/image/href", R"("http://i/e.jpg")"},
          {"/entries/0/author", R"("Host")"}}},
        {"itunes explicit words", channel("<item><itunes:explicit>clean</itunes:explicit></item><item><itunes:explicit>YES</itunes:explicit></item>"),
         {{"/entries/0/itunes_explicit", "false"}, {"/entries/1/itunes_explicit", "null"}}},
        {"itunes channel fields",
         channel("<itunes:category text=\"Technology\"><itunes:category text=\"Gadgets\"/></itunes:category>"
                 "<itunes:keywords>one, two,,</itunes:keywords><itunes:summary>About</itunes:summary>"
                 "<itunes:subtitle>Sub</itunes:subtitle><itunes:block>yes</itunes:block>"
                 "<itunes:owner><itunes:name>Owner</itunes:name><itunes:email>o@e.com</itunes:email></itunes:owner>"),
         {{"/feed/tags", R"([{"term":"Technology","scheme":"http://www.itunes.com/","label":null},
                             {"term":"Gadgets","scheme":"http://www.itunes.com/","label":null},
                             {"term":"one","scheme":"http://www.itunes.com/","label":null},
                             {"term":"two","scheme":"http://www.itunes.com/","label":null}])"},
          {"/feed/itunes_keywords", nullptr}, {"/feed/summary", R"("About")"}, {"/feed/subtitle", R"("Sub")"},
          {"/feed/itunes_block", "1"}, {"/feed/publisher", R"x("Owner (o@e.com)")x"}}},
        {"podcast namespace",
         item("<podcast:season name=\"Two\">2</podcast:season><podcast:episode>5</podcast:episode>"
              "<podcast:chapters url=\"ch.json\" type=\"application/json+chapters\"/>"
              "<podcast:transcript url=\"http://t/1.vtt\" type=\"text/vtt\"/><podcast:transcript url=\"http://t/1.srt\" type=\"application/srt\"/>"
              "<podcast:funding url=\"http://f/\">Support us</podcast:funding><podcast:locked owner=\"o@e.com\">yes</podcast:locked>"
              "<podcast:person role=\"host\" img=\"http://p/a.jpg\">Ann</podcast:person>"),
         {{"/entries/0/podcast_season", R"("2")"}, {"/entries/0/podcast_episode", R"("5")"},
          {"/entries/0/podcast_chapters", R"({"url":"http://e.com/feeds/ch.json","type":"application/json+chapters"})"},
          {"/entries/0/podcast_transcript/1", R"({"url":"http://t/1.srt","type":"application/srt"})"},
          {"/entries/0/podcast_funding", R"([{"url":"http://f/","value":"Support us"}])"},
          {"/entries/0/podcast_locked", R"({"owner":"o@e.com","value":"yes"})"},
          {"/entries/0/podcast_person/0", R"({"role":"host","img":"http://p/a.jpg","value":"Ann"})"}},
         {"http://e.com/feeds/rss.xml", ""}},
        {"dublin core",
         item("<dc:creator>Ann</dc:creator><dc:date>2024-01-02T03:04:05Z</dc:date><dc:rights>CC</dc:rights>"
              "<dc:subject>Tech</dc:subject><dc:language>en</dc:language>"),
         {{"/entries/0/author", R"("Ann")"}, {"/entries/0/updated", R"("2024-01-02T03:04:05Z")"}, {"/entries/0/rights", R"("CC")"},
          {"/entries/0/tags/0/term", R"("Tech")"}, {"/entries/0/language", R"("en")"}}},
        {"rss dates and category",
         channel("<lastBuildDate>Tue, 02 Jan 2024 00:00:00 GMT</lastBuildDate>"
                 "<item><pubDate>Mon, 01 Jan 2024 00:00:00 GMT</pubDate><category domain=\"http://s/\">News</category></item>"),
         {{"/feed/updated", R"("Tue, 02 Jan 2024 00:00:00 GMT")"}, {"/entries/0/published", R"("Mon, 01 Jan 2024 00:00:00 GMT")"},
          {"/entries/0/tags/0", R"({"term":"News","scheme":"http://s/","label":null})"}}},
        {"free-text author splits into name and address", item("<author>me@e.com (Me)</author>"),
         {{"/entries/0/author", R"x("me@e.com (Me)")x"}, {"/entries/0/authors/0", R"({"name":"Me","email":"me@e.com"})"}}},
        {"channel description is the subtitle, image and simple elements",
         channel("<description>About</description><ttl>60</ttl><cloud domain=\"d\" port=\"80\"/>"
                 "<image><url>http://i/x.png</url><title>Logo</title><link>http://e/</link><width>80</width></image>"),
         {{"/feed/subtitle", R"("About")"}, {"/feed/ttl", R"("60")"}, {"/feed/cloud", R"({"domain":"d","port":"80"})"},
          {"/feed/image", R"({"href":"http://i/x.png","title":"Logo","link":"http://e/","width":80})"}}},
        {"an element named like a list cannot replace the list", channel("<links>x</links><link>http://e/</link>"),
         {{"/feed/links/0/href", R"("http://e/")"}}},
        {"relative addresses resolve against the document address",
         item("<link>/a</link><enclosure url=\"media/e.mp3\" type=\"audio/mpeg\"/>"
              "<description>&lt;a href=\"../x\"&gt;x&lt;/a&gt; &lt;a href=\"javascript:alert(1)\"&gt;y&lt;/a&gt;</description>"),
         {{"/entries/0/link", R"("http://e.com/a")"}, {"/entries/0/enclosures/0/href", R"("http://e.com/feeds/media/e.mp3")"},
          {"/entries/0/summary", R"("<a href=\"http://e.com/x\">x</a> <a href=\"\">y</a>")"}},
         {"http://e.com/feeds/rss.xml", ""}},
        {"absolute addresses are still tidied: case, blanks, extra slashes, empty query and fragment",
         channel("<item><enclosure url=\"HTTP://e.com/a.mp3\"/><enclosure url=\" http://e.com/b.mp3\n\"/>"
                 "<enclosure url=\"http:///e.com/c.mp3\"/><enclosure url=\"http://e.com/d.mp3?\"/>"
                 "<enclosure url=\"http://e.com/e.mp3#\"/><enclosure url=\"http://e.com/f.mp3?#t\"/>"
                 "<enclosure url=\"https://e.com/g.mp3?a=1#t\"/></item>"),
         {{"/entries/0/enclosures", R"([{"href":"http://e.com/a.mp3"},{"href":"http://e.com/b.mp3"},{"href":"http://e.com/c.mp3"},
                                       {"href":"http://e.com/d.mp3"},{"href":"http://e.com/e.mp3"},{"href":"http://e.com/f.mp3#t"},
                                       {"href":"https://e.com/g.mp3?a=1#t"}])"}},
         {"http://e.com/feeds/rss.xml", ""}},
        {"a login in the document address stays out of the links", item("<link>/a</link>"),
         {{"/entries/0/link", R"("https://e.com/a")"}}, {"https://user:secret@e.com/feed.xml", ""}},
        {"xml:base nests",
         atom("<entry xml:base=\"http://e.com/b/\"><link href=\"c\"/><content type=\"xhtml\" xml:base=\"d/\">"
              "<div xmlns=\"http://www.w3.org/1999/xhtml\"><a href=\"f\">f</a><br/></div></content></entry>"),
         {{"/entries/0/link", R"("http://e.com/b/c")"}, {"/entries/0/content", R"("<a href=\"http://e.com/b/d/f\">f</a><br />")"}}},
        {"atom text constructs and persons",
         atom("<title type=\"html\">&lt;b&gt;A&lt;/b&gt;</title><author><name>Ann</name><email>a@e.com</email></author>"
              "<link rel=\"self\" href=\"http://e/feed\"/><link href=\"http://e/\"/>"
              "<entry><content type=\"application/octet-stream\">SGVsbG8=</content></entry>"),
         {{"/feed/title", R"("<b>A</b>")"}, {"/feed/author", R"x("Ann (a@e.com)")x"}, {"/feed/link", R"("http://e/")"},
          {"/feed/links/0/type", R"("application/atom+xml")"}, {"/entries/0/content", R"("Hello")"}}},
        {"atom 0.3 escaped and inline modes",
         "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><entry>"
         "<title type=\"text/html\" mode=\"escaped\">&lt;b&gt;x&lt;/b&gt;</title>"
         "<summary type=\"application/xhtml+xml\" mode=\"xml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">a &amp; <i>b</i></div></summary>"
         "</entry></feed>",
         {{"/entries/0/title", R"("<b>x</b>")"}, {"/entries/0/summary", R"("<div>a &amp; <i>b</i></div>")"}}},
        {"Windows-1252 characters in the C1 range", item("<title>don\xC2\x92t \xC2\x80 5</title>"), {{"/entries/0/title", R"("don’t € 5")"}}},
        {"media:title names an item that has no title",
         channel("<item><media:title>M</media:title></item>"
                 "<item><media:group><media:title>G</media:title></media:group></item>"
                 "<item><media:content url=\"http://m/a.mp3\"><media:title type=\"plain\">C</media:title></media:content></item>"
                 "<item><media:title>M</media:title><title>T</title></item>"
                 "<item><title>T</title><media:title>M</media:title></item>"
                 "<item><media:title></media:title></item>"),
         {{"/entries/0/title", R"("M")"}, {"/entries/1/title", R"("G")"}, {"/entries/2/title", R"("C")"},
          {"/entries/3/title", R"("T")"}, {"/entries/4/title", R"("T")"}, {"/entries/5/title", nullptr}}},
        {"inline content of another type is decoded only when it is valid base64",
         atom("<entry><content type=\"application/json\">{\"a\":1}</content></entry>"
              "<entry><content type=\"application/octet-stream\">SGVs\n  bG8=</content></entry>"
              "<entry><content type=\"application/octet-stream\">SGVsbG8</content></entry>"
              "<entry><content type=\"application/octet-stream\">/w==</content></entry>"),
         {{"/entries/0/content", R"("{\"a\":1}")"}, {"/entries/1/content", R"("Hello")"},
          {"/entries/2/content", R"("SGVsbG8")"}, {"/entries/3/content", R"("/w==")"}}},
        {"base64 mode of Atom 0.3",
         "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><entry>"
         "<content type=\"text/plain\" mode=\"base64\">SGVsbG8=</content></entry></feed>",
         {{"/entries/0/content", R"("Hello")"}}},
        {"tags keep the order they first came in and are not repeated",
         item("<category>b</category><category>a</category><category>b</category><category domain=\"s\">a</category>"
              "<itunes:keywords>a, b, a</itunes:keywords>"),
         {{"/entries/0/tags", R"([{"term":"b","scheme":null,"label":null},{"term":"a","scheme":null,"label":null},
                                  {"term":"a","scheme":"s","label":null},{"term":"a","scheme":"http://www.itunes.com/","label":null},
                                  {"term":"b","scheme":"http://www.itunes.com/","label":null}])"}}},
        {"many tags are kept once each and named like a few",
         item(repeated("<category>c0</category><category>c1</category><category>c2</category><category>c3</category>"
                       "<category>c4</category><category>c5</category><category>c6</category><category>c7</category>"
                       "<category>c8</category><category>c9</category><category>d0</category><category>d1</category>"
                       "<category>d2</category><category>d3</category><category>d4</category><category>d5</category>"
                       "<category>d6</category><category>d7</category><category>d8</category><category>d9</category>",
                       2) +
              "<category domain=\"x\"/><category>c5</category><category domain=\"x\"/>"),
         {{"/entries/0/tags/19/term", R"("d9")"}, {"/entries/0/tags/20", R"({"term":"c5","scheme":"x","label":null})"},
          {"/entries/0/tags/21", R"({"term":null,"scheme":"x","label":null})"}, {"/entries/0/tags/22", nullptr}}},
        {"the text of a category names the tag that its attributes began",
         item("<category domain=\"x\"/><category>Foo</category><category domain=\"x\"/>"),
         {{"/entries/0/tags", R"([{"term":"Foo","scheme":"x","label":null},{"term":null,"scheme":"x","label":null}])"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const parsed_feed f = parse(c.doc, c.options);
        EXPECT_FALSE(f.bozo) << f.bozo_exception;
        expect_fields(f, c.checks);
    }
}

// The type each field with a rule of its own has, as the rest of the program reads it.
void expect_one_type_per_field(const ordered_json& fields) {
    using type = ordered_json::value_t;
    const std::vector<std::pair<std::vector<const char*>, type>> rules = {
        {{"links", "tags", "authors", "contributors", "enclosures", "podcast_transcript", "podcast_funding", "podcast_person"},
         type::array},
        {{"image", "textinput", "cloud", "source", "podcast_chapters", "podcast_locked"}, type::object},
        {{"title", "subtitle", "summary", "content", "link", "id", "author", "publisher", "updated", "published"}, type::string},
        {{"guidislink"}, type::boolean},
    };
    for (const auto& [keys, expected] : rules) {
        for (const char* key : keys) {
            auto it = fields.find(key);
            if (it == fields.end()) continue;
            EXPECT_EQ(it->type(), expected) << key << " is " << it->dump();
            if (!it->is_array()) continue;
            for (const auto& element : *it) EXPECT_TRUE(element.is_object()) << key << " holds " << element.dump();
        }
    }
}

TEST(FeedParser, FieldsKeepOneTypeWhateverTheElementsAreCalled) {
    struct naming_case {
        const char* name;
        std::string doc;
        std::vector<check> checks;
    };
    const std::vector<naming_case> cases = {
        {"a links element in an RSS item without a link before it",
         "<rss version=\"2.0\"><channel><title>T</title><item><title>i</title><links>x</links></item></channel></rss>",
         {{"/entries/0/title", R"("i")"}, {"/entries/0/links", nullptr}}},
        {"an Atom links element", atom("<title>T</title><entry><title>i</title><links rel=\"x\"/></entry>"),
         {{"/entries/0/title", R"("i")"}, {"/entries/0/links", nullptr}}},
        {"elements named like the other lists and flags",
         item("<enclosures>x</enclosures><authors>x</authors><tags>x</tags><guidislink>x</guidislink><contributors a=\"1\"/>"
              "<guid>http://e/1</guid><author>a@e.com</author>"),
         {{"/entries/0/enclosures", nullptr}, {"/entries/0/authors", R"([{"email":"a@e.com"}])"}, {"/entries/0/tags", nullptr},
          {"/entries/0/guidislink", "true"}, {"/entries/0/contributors", nullptr}}},
        {"elements named like the lists after the real ones",
         item("<link>http://e/</link><enclosure url=\"http://m/a.mp3\"/><links>x</links><enclosures>y</enclosures>"),
         {{"/entries/0/links/0/href", R"("http://e/")"}, {"/entries/0/enclosures/0/href", R"("http://m/a.mp3")"}}},
        {"elements with a rule nested in one without",
         item("<x><itunes:explicit>yes</itunes:explicit><podcast:transcript url=\"http://t/\"/>"
              "<title type=\"html\">T</title><image><url>http://i/</url></image></x>"),
         {{"/entries/0/itunes_explicit", nullptr}, {"/entries/0/podcast_transcript", nullptr}, {"/entries/0/title", nullptr},
          {"/entries/0/image", nullptr}, {"/entries/0/x", R"("")"}}},
        {"channel elements named like lists", channel("<links>x</links><tags>y</tags><textinput>z</textinput>"),
         {{"/feed/links", nullptr}, {"/feed/tags", nullptr}, {"/feed/textinput", "{}"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parsed_feed f;
        ASSERT_NO_THROW(f = parse(c.doc));
        EXPECT_FALSE(f.bozo) << f.bozo_exception;
        ASSERT_TRUE(f.feed && f.entries);
        expect_one_type_per_field(*f.feed);
        for (const auto& entry : *f.entries) expect_one_type_per_field(entry);
        expect_fields(f, c.checks);
    }
}

// The entries of a document are read one after another into the same record; each must
// come out as it would alone, whether the one before had many fields (indexed past 32) or few.
TEST(FeedParser, EachEntryHoldsOnlyItsOwnFields) {
    std::string many_fields = "<title>Big</title><link>http://e/big</link><guid>http://e/big</guid><category>a</category>"
                              "<dc:creator>me@e.com (Me)</dc:creator><enclosure url=\"http://m/a.mp3\" type=\"audio/mpeg\"/>";
    for (int i = 0; i < 40; ++i) many_fields += "<x" + std::to_string(i) + ">v</x" + std::to_string(i) + ">";
    const std::vector<std::string> bodies = {many_fields, "<title>Small</title>", "<description>d</description><x3>w</x3>",
                                             many_fields, "<guid isPermaLink=\"false\">g</guid>"};
    std::string items;
    for (const auto& body : bodies) items += "<item>" + body + "</item>";
    const parsed_feed together = parse(channel(items));
    ASSERT_TRUE(together.entries);
    ASSERT_EQ(together.entries->size(), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        const parsed_feed alone = parse(item(bodies[i]));
        ASSERT_TRUE(alone.entries && alone.entries->size() == 1);
        EXPECT_EQ((*together.entries)[i].dump(), alone.entries->front().dump());
    }
}

TEST(FeedParser, ChoosesTheEncodingLikeTheLibrary) {
    struct encoding_case {
        const char* name;
        std::string bytes;
        const char* content_type;
        const char* encoding;
        bool bozo;
    };
    const std::string rss_title_e = "<rss><channel><title>\xC3\xA9</title></channel></rss>";  // é in UTF-8
    const std::string latin1_body = "<rss><channel><title>\xE9</title></channel></rss>";     // é in Latin-1
    const std::string latin1_declared = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    // Latin-1 text in UTF-16 with its byte-order mark.
    const auto utf16 = [](const std::string& latin1, bool big_endian) {
        std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : latin1) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    const std::string utf16le = utf16(latin1_body, false);
    const char* const latin1_charset = "application/rss+xml; charset=ISO-8859-1";
    const std::vector<encoding_case> cases = {
        {"UTF-8 by default", rss_title_e, "", "utf-8", false},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + rss_title_e, "", "utf-8", false},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1_body, "", "iso-8859-1", false},
        {"UTF-16 with byte-order mark", utf16le, "", "utf-16le", false},
        {"HTTP charset wins over the declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + latin1_body,
         "application/rss+xml; charset=\"ISO-8859-1\"", "iso-8859-1", false},
        {"text/xml without charset means ASCII; UTF-8 then is an override", rss_title_e, "text/xml", "utf-8", true},
        {"undecodable UTF-8 falls back to Windows-1252", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + latin1_body, "",
         "windows-1252", true},
        {"a bogus encoding name falls back", "<?xml version=\"1.0\" encoding=\"../../x\"?>" + rss_title_e, "", "utf-8", true},
        {"an HTML media type is flagged but read", rss_title_e, "text/html; charset=utf-8", "utf-8", true},
        {"bytes that are no text in the header", rss_title_e, "application/x\xFF; charset=\xFE\xFF", "utf-8", true},
        // A byte-order mark decides; a label that names another encoding makes the document malformed.
        {"UTF-8 byte-order mark over a declared Latin-1", "\xEF\xBB\xBF" + latin1_declared + rss_title_e, "", "utf-8", true},
        {"UTF-8 byte-order mark over a Latin-1 charset", "\xEF\xBB\xBF" + rss_title_e, latin1_charset, "utf-8", true},
        {"UTF-16LE byte-order mark over a declared Latin-1", utf16(latin1_declared + latin1_body, false), "", "utf-16le", true},
        {"UTF-16BE byte-order mark over a Latin-1 charset", utf16(latin1_body, true), latin1_charset, "utf-16be", true},
        {"UTF-8 byte-order mark and its name spelt otherwise", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF8\"?>" + rss_title_e,
         "application/rss+xml; charset=utf_8", "utf-8", false},
        {"UTF-16BE byte-order mark and a charset without byte order", utf16(latin1_body, true), "application/rss+xml; charset=utf-16",
         "utf-16be", false},
        // text/* without a charset implies us-ascii only for a document that shows no other encoding.
        {"UTF-8 byte-order mark on text/xml without charset", "\xEF\xBB\xBF" + rss_title_e, "text/xml", "utf-8", false},
        {"UTF-16LE byte-order mark on text/xml without charset", utf16le, "text/xml", "utf-16le", false},
        {"UTF-8 byte-order mark over a Latin-1 charset on text/xml", "\xEF\xBB\xBF" + rss_title_e, "text/xml; charset=iso-8859-1",
         "utf-8", true},
        {"UTF-8 byte-order mark over a declared Latin-1 on text/xml without charset", "\xEF\xBB\xBF" + latin1_declared + rss_title_e,
         "text/xml", "utf-8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const parsed_feed f = parse(c.bytes, {"", c.content_type});
        stored_form(f);
        EXPECT_EQ(f.encoding, c.encoding);
        EXPECT_EQ(f.bozo, c.bozo) << f.bozo_exception;
        EXPECT_EQ(quillet::channel_title(f), "\xC3\xA9");
    }
}

// The first two code units "<" and another character show UTF-16 without a mark or
// declaration; read as UTF-8, Cyrillic would lose the high bytes of its code units and
// still pass for valid text. One stray NUL before a UTF-8 document is no such start,
// whether the document's length is even or odd.
TEST(FeedParser, TellsUtf16WithoutByteOrderMarkFromAStrayNul) {
    const std::u16string doc = u"<rss><channel><title>Новости</title><item><title>One</title></item></channel></rss>";
    const auto utf16 = [&](bool big_endian) {
        std::string out;
        for (char16_t unit : doc) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            out += big_endian ? std::string{high, low} : std::string{low, high};
        }
        return out;
    };
    const std::string utf8 = "<?xml version=\"1.0\"?><rss><channel><title>Новости</title><item><title>One</title>"
                             "</item></channel></rss>";
    // One NUL, then the document, then a line end when that makes the length even or odd.
    const auto after_stray_nul = [](const std::string& document, bool even_length) {
        std::string out = std::string(1, '\0') + document;
        if ((out.size() % 2 == 0) != even_length) out += '\n';
        return out;
    };
    const std::string undeclared = utf8.substr(utf8.find("<rss"));
    const struct {
        const char* name;
        std::string bytes;
        const char* content_type;
        const char* encoding;
        bool malformed;
    } cases[] = {
        {"utf-16le", utf16(false), "", "utf-16le", false},
        {"utf-16be", utf16(true), "", "utf-16be", false},
        {"utf-16le as text/xml", utf16(false), "text/xml", "utf-16le", false},
        {"NUL, utf-8, odd length", after_stray_nul(utf8, false), "", "utf-8", true},
        {"NUL, utf-8, even length", after_stray_nul(utf8, true), "", "utf-8", true},
        {"NUL, utf-8, even length, as application/rss+xml", after_stray_nul(utf8, true), "application/rss+xml", "utf-8", true},
        {"NUL, utf-8 without declaration, odd length", after_stray_nul(undeclared, false), "", "utf-8", true},
        {"NUL, utf-8 without declaration, even length", after_stray_nul(undeclared, true), "", "utf-8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const parsed_feed f = parse(c.bytes, {"", c.content_type});
        EXPECT_EQ(f.encoding, c.encoding);
        EXPECT_EQ(f.bozo, c.malformed) << f.bozo_exception;
        EXPECT_EQ(quillet::channel_title(f), std::string("Новости"));
        ASSERT_TRUE(f.entries);
        EXPECT_EQ(f.entries->size(), 1u);
    }
}

// libxml2 reports a text in pieces (each reference is one); the pieces come back whole
// and in order, whatever stands between them and however long the text grows.
TEST(FeedParser, TextComesWholeHoweverItIsWritten) {
    const struct {
        const char* name;
        std::string doc;
        std::string title;
    } cases[] = {
        {"references, comments and CDATA between the pieces", item("<title>a &lt; <!-- c --> b<![CDATA[ & ]]>&#233; c</title>"),
         "a <  b & \u00e9 c"},
        {"declared entities", "<!DOCTYPE rss [<!ENTITY who \"World\">]><rss><channel><item><title>Hi &who; &amp; all</title></item></channel></rss>",
         "Hi World & all"},
        {"a text of more than a mebibyte in pieces", item("<title>" + repeated("x &lt; ", 300000) + "</title>"),
         repeated("x < ", 300000).substr(0, 4 * 300000 - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const parsed_feed f = parse(c.doc);
        ASSERT_TRUE(f.entries && f.entries->size() == 1);
        EXPECT_EQ(quillet::entry_title(f.entries->front()), c.title);
    }
}

TEST(FeedParser, RecoversWhatItCanFromBrokenDocuments) {
    struct broken_case {
        const char* name;
        std::string doc;
        std::vector<check> checks;
    };
    const std::vector<broken_case> cases = {
        {"HTML entities", "<rss><channel><title>a&nbsp;b&eacute;</title></channel></rss>", {{"/feed/title", R"("a\u00a0bé")"}}},
        {"bare ampersands, also in attributes",
         item("<title>AT&T</title><enclosure url=\"http://e/?a=1&b=2\" type=\"audio/mpeg\"/>"),
         {{"/entries/0/title", R"("AT&T")"}, {"/entries/0/enclosures/0/href", R"("http://e/?a=1&b=2")"}}},
        {"unknown entity kept as written", "<rss><channel><title>&bogus; x</title></channel></rss>", {{"/feed/title", R"("&bogus; x")"}}},
        {"CDATA and comments are left alone while entities are mended",
         "<rss><channel><title>&nbsp;</title><!-- &nbsp; --><description><![CDATA[a&nbsp;b]]></description></channel></rss>",
         {{"/feed/subtitle", R"("a&nbsp;b")"}}},
        {"truncated document", "<rss><channel><title>C</title><item><title>I</title></item><item><title>J",
         {{"/feed/title", R"("C")"}, {"/entries/0/title", R"("I")"}}},
        {"mismatched tags", "<rss><channel><title>C</title><item><title>I</item></channel></rss>", {{"/entries/0/title", R"("I")"}}},
        {"empty document", "", {{"/feed", "null"}, {"/entries", "null"}}},
        {"not XML at all", "\xFF\x00garbage<<<", {{"/feed", "null"}}},
        {"nesting beyond the parser's limit", channel("<item><description>" + std::string(50000, '<') + "</description></item>"), {}},
        // The parser's message quotes the document by bytes, whichever character they cut.
        {"unterminated comment of three-byte characters", channel("<!--" + repeated("\u20AC", 40)), {{"/feed/title", R"("C")"}}},
        {"the same one byte on", channel("<!--x" + repeated("\u20AC", 40)), {{"/feed/title", R"("C")"}}},
        {"the same two bytes on", channel("<!--xx" + repeated("\u20AC", 40)), {{"/feed/title", R"("C")"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const parsed_feed f = parse(c.doc);
        EXPECT_TRUE(f.bozo);
        EXPECT_FALSE(f.bozo_exception.empty());
        expect_fields(f, c.checks);
    }
}

TEST(FeedParser, RefusesToExpandEntitiesWithoutBound) {
    std::string laughs = "<!DOCTYPE rss [<!ENTITY a0 \"lollollollollollollollollollol\">";
    for (int i = 1; i <= 12; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><rss><channel><title>&a12;</title></channel></rss>";

    std::string wide = "<!DOCTYPE rss [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><rss><channel><title>";
    for (int i = 0; i < 2000; ++i) wide += "&big;";
    wide += "</title></channel></rss>";

    for (const std::string* doc : {&laughs, &wide}) {
        const parsed_feed f = parse(*doc);
        EXPECT_TRUE(f.bozo);
        EXPECT_LE(quillet::channel_title(f).value_or("").size(), doc->size() * 10 + (1u << 20));
    }
}

TEST(FeedParser, ReadsNoMoreThanTheEntryLimit) {
    const auto doc = [](const std::string& open, const std::string& item, const std::string& close, int items) {
        std::string out = open;
        for (int i = 0; i < items; ++i) out += item;
        return out + close;
    };
    const std::string rss_item = "<item><title>t</title><description>a &lt;/item&gt; in text</description></item>";
    const std::string atom_entry = "<entry><title>t</title></entry>";
    const struct {
        const char* what;
        std::string document;
        std::size_t entries;
        bool cut;
    } cases[] = {
        {"RSS over the limit", doc("<rss version=\"2.0\"><channel><title>C</title>", rss_item, "</channel></rss>", 5), 3, true},
        {"RSS at the limit", doc("<rss version=\"2.0\"><channel><title>C</title>", rss_item, "</channel></rss>", 3), 3, false},
        {"Atom over the limit", doc("<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>C</title>", atom_entry, "</feed>", 4), 3, true},
        {"RSS with HTML entities, which are mended and read again",
         doc("<rss version=\"2.0\"><channel><title>C</title>", "<item><title>a&nbsp;b</title></item>", "</channel></rss>", 5), 3, true},
        {"prefixed RDF items", doc("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:r=\"http://purl.org/rss/1.0/\"><r:channel><r:title>C</r:title></r:channel>", "<r:item><r:title>t</r:title></r:item>", "</rdf:RDF>", 9), 3, true},
    };
    for (const auto& c : cases) {
        quillet::feedparser::parse_options limited;
        limited.max_entries = 3;
        const parsed_feed f = parse(c.document, limited);
        ASSERT_TRUE(f.entries) << c.what;
        EXPECT_EQ(f.entries->size(), c.entries) << c.what;
        EXPECT_EQ(f.entries_cut, c.cut) << c.what;
        EXPECT_EQ(quillet::channel_title(f), "C") << c.what;
    }
}

// Only the entries that are read count towards the limit: not an end tag's text in CDATA
// or a comment, nor an element of another namespace that has an entry's name.
TEST(FeedParser, CountsOnlyTheEntriesItReadsTowardsTheLimit) {
    const struct {
        const char* what;
        std::string open;
        std::string entry_tag;
        std::string decoys;
        std::string close;
    } cases[] = {
        {"RSS", "<rss version=\"2.0\" xmlns:x=\"http://example.com/x\"><channel><title>C</title>", "item",
         "<description><![CDATA[</item></entry>]]></description><!-- </item> --><x:item>x</x:item>", "</channel></rss>"},
        {"Atom", "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:x=\"http://example.com/x\"><title>C</title>", "entry",
         "<summary><![CDATA[</entry></item>]]></summary><!-- </entry> --><x:entry>x</x:entry>", "</feed>"},
    };
    parse_options limited;
    limited.max_entries = 10000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string doc = c.open;
        for (int i = 0; i < 10050; ++i)
            doc += "<" + c.entry_tag + "><title>" + std::to_string(i) + "</title>" + c.decoys + "</" + c.entry_tag + ">";
        const parsed_feed f = parse(doc + c.close, limited);
        ASSERT_TRUE(f.entries);
        ASSERT_EQ(f.entries->size(), 10000u);
        EXPECT_EQ(quillet::entry_title(f.entries->back()), "9999");
        EXPECT_TRUE(f.entries_cut);
        EXPECT_EQ(quillet::channel_title(f), "C");
    }
}

// XML forbids most control characters: one in a title is left out and the rest is read,
// NUL (which libxml2 takes for the end of the document) like any other.
TEST(FeedParser, LeavesOutControlCharactersAndReadsOn) {
    const auto feed = [](const std::string& channel_title, const std::string& first_title) {
        std::string doc = "<rss version=\"2.0\"><channel><title>" + channel_title + "</title>";
        const std::string titles[] = {first_title, "Two", "Three"};
        for (int i = 0; i < 3; ++i)
            doc += "<item><title>" + titles[i] + "</title><enclosure url=\"http://e/" + std::to_string(i) +
                   ".mp3\" type=\"audio/mpeg\" length=\"1\"/></item>";
        return doc + "</channel></rss>";
    };
    for (const std::string& control : {std::string(1, '\0'), std::string("\x01")}) {
        SCOPED_TRACE(static_cast<int>(control[0]));
        const struct {
            const char* where;
            std::string doc;
        } cases[] = {
            {"in the channel title", feed("Caf" + control + "\u00e9", "One")},
            {"in an entry title", feed("Caf\u00e9", "O" + control + "ne")},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.where);
            const parsed_feed f = parse(c.doc);
            EXPECT_TRUE(f.bozo);
            ASSERT_TRUE(f.entries);
            EXPECT_EQ(f.entries->size(), 3u);
            expect_fields(f, {{"/feed/title", "\"Caf\u00e9\""},
                              {"/entries/0/title", "\"One\""},
                              {"/entries/2/title", "\"Three\""},
                              {"/entries/2/enclosures/0/href", "\"http://e/2.mp3\""}});
        }
    }
}

TEST(FeedParser, NeverFetchesOrReadsExternalResources) {
    quillet::testing::LoopbackServer server;
    server.serve("/x.dtd", "<!ENTITY nbsp \"SECRET\">", "application/xml-dtd");
    server.serve("/entity", "SECRET", "text/plain");
    const std::string doc = "<!DOCTYPE rss SYSTEM \"" + server.url("/x.dtd") + "\" [<!ENTITY remote SYSTEM \"" +
                            server.url("/entity") + "\"><!ENTITY local SYSTEM \"file:///etc/passwd\">]>"
                            "<rss><channel><title>[&remote;][&local;]</title></channel></rss>";
    const parsed_feed f = parse(doc, {server.url("/feed.xml"), "application/rss+xml"});
    EXPECT_EQ(quillet::channel_title(f), "[][]");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
