// The feed-list exports: which rows are offered, the OPML document byte for byte, the
// text list, and our OPML read back by our own import.
#include "core_fixture.h"

#include "core/exchange/feed_list_export.h"
#include "core/exchange/opml_reader.h"

using namespace quillet;
using namespace quillet::testing;

namespace {

feed_record with_parse(const std::string& key, const std::string& name, ordered_json channel, std::string href = "") {
    feed_record r;
    r.key = key;
    r.display_name = name;
    r.category = "rss";
    parsed_feed f;
    f.status = 200;
    f.href = std::move(href);
    f.feed = std::move(channel);
    f.entries = std::vector<ordered_json>{};
    r.feed = std::make_shared<const parsed_feed>(std::move(f));
    return r;
}

class FeedListExport : public CoreTest {};

TEST_F(FeedListExport, RowsNameEveryFeedWithAnAddressOthersCanFetch) {
    state.feeds.put(with_parse("http://me:secret@a.example/feed", "Mine",
                               {{"title", "Channel"}, {"subtitle", "About it"}}, "https://b.example/passing-redirect"));
    state.feeds.put(with_parse("http://c.example/feed", "Named", {{"description", "Told"}}));
    feed_record not_loaded;
    not_loaded.key = "http://d.example/feed";
    not_loaded.display_name = "Waiting";
    not_loaded.category = "podcast";
    state.feeds.put(not_loaded);
    not_loaded.key = "http://e.example/feed";
    not_loaded.display_name = " ";
    not_loaded.category = std::nullopt;
    state.feeds.put(not_loaded);

    EXPECT_EQ(export_rows(state), (std::vector<export_row>{
                                      {"Channel", "http://a.example/feed", "About it", "rss"},
                                      {"Named", "http://c.example/feed", "Told", "rss"},
                                      {"Waiting", "http://d.example/feed", "No Description", "podcast"},
                                      {"No Title", "http://e.example/feed", "No Description", ""},
                                  }));
    EXPECT_EQ(export_categories(export_rows(state)), (std::vector<std::string>{"", "podcast", "rss"}));
}

TEST_F(FeedListExport, OpmlDocumentIsOpml10WithCrLfLines) {
    const std::vector<export_row> rows = {
        {"Tom & \"Jerry\" <3", "http://a.example/f?x=1&y=2", "Line one\nline two", "rss"},
        {"Caf\xc3\xa9 \xf0\x9f\x8e\xa7", "http://b.example/", "No Description", "podcast"},
    };
    EXPECT_EQ(
        opml_document(rows),
        "<?xml version=\"1.0\" ?>\r\n"
        "<opml version=\"1.0\">\r\n"
        "  <head>\r\n"
        "    <title>My Quillet RSS Feeds</title>\r\n"
        "  </head>\r\n"
        "  <body>\r\n"
        "    <outline type=\"rss\" text=\"Tom &amp; &quot;Jerry&quot; &lt;3\" title=\"Tom &amp; &quot;Jerry&quot; "
        "&lt;3\" xmlUrl=\"http://a.example/f?x=1&amp;y=2\" description=\"Line one&#10;line two\"/>\r\n"
        "    <outline type=\"rss\" text=\"Caf\xc3\xa9 \xf0\x9f\x8e\xa7\" title=\"Caf\xc3\xa9 \xf0\x9f\x8e\xa7\" "
        "xmlUrl=\"http://b.example/\" description=\"No Description\"/>\r\n"
        "  </body>\r\n"
        "</opml>\r\n");
    EXPECT_EQ(
        opml_document({}),
        "<?xml version=\"1.0\" ?>\r\n<opml version=\"1.0\">\r\n  <head>\r\n    <title>My Quillet RSS Feeds</title>\r\n"
        "  </head>\r\n  <body/>\r\n</opml>\r\n");
}

TEST_F(FeedListExport, CharactersXmlForbidsAreLeftOut) {
    const std::string document =
        opml_document({{"Bell\x07 and \xef\xbf\xbe end", "http://a.example/", "Bad \xff byte", "rss"}});
    EXPECT_NE(document.find("text=\"Bell and  end\""), std::string::npos) << document;
    EXPECT_NE(document.find("description=\"Bad \xef\xbf\xbd byte\""), std::string::npos) << document;
    EXPECT_EQ(read_opml(document).list.entries.size(), 1u) << "the document still parses";
}

TEST_F(FeedListExport, OurOpmlImportsAgainWithTheSameAddressesAndTitles) {
    const std::vector<export_row> rows = {
        {"Tom & Jerry", "http://a.example/f?x=1&y=2", "d", "rss"},
        {"Less <than> more", "https://b.example/path", "d", "rss"},
        {"\"Quoted\" 'single'", "http://c.example/", "d", "rss"},
        {"\xc3\x89t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xd0\x9c\xd0\xb8\xd1\x80", "http://d.example/\xc3\xa9", "d",
         "rss"},
    };
    std::vector<import_entry> expected;
    for (const auto& row : rows) expected.push_back({row.address, row.title});
    EXPECT_EQ(read_opml(opml_document(rows)).list.entries, expected);
}

TEST_F(FeedListExport, TextListIsOneAddressALine) {
    EXPECT_EQ(address_lines({{"A", "http://a.example/", "", "rss"}, {"B", "http://b.example/x", "", "rss"}}),
              "http://a.example/\r\nhttp://b.example/x\r\n");
    EXPECT_EQ(address_lines({}), "");
}

TEST_F(FeedListExport, FilesLieInTheSavePathAndTheMessageNamesThem) {
    state.settings.update([](user_settings& s) { s.save_path = "/data/rss data"; });
    EXPECT_EQ(opml_export_file(state), "/data/rss data/Feeds from Quillet rSS.opml");
    EXPECT_EQ(text_export_file(state), "/data/rss data/Feeds from Quillet rSS.txt");
    EXPECT_EQ(exported_message(3, text_export_file(state)),
              "3 feeds exported  to /data/rss data/Feeds from Quillet rSS.txt.");
}

}  // namespace
