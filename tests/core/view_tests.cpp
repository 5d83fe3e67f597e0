// What the screens show, worked out without a window: texts, rows and the status line.
#include "core/net/browser_headers.h"
#include "core/store/cached_feeds.h"
#include "core/view/feed_text.h"
#include "core/view/status_line.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(ListAsString, JoinsAtMostFiveNames) {
    const struct {
        std::vector<std::string> items;
        std::string joined;
    } cases[] = {
        {{}, "."},
        {{"Daily"}, "Daily."},
        {{"a", "b", "c"}, "a, b, c."},
        {{"a", "b", "c", "d", "e", "f", "g"}, "a, b, c, d, e."},
    };
    for (const auto& c : cases) EXPECT_EQ(view::list_as_sentence(c.items), c.joined);
}

TEST(CleanHtml, RemovesTagsOnOneLineAndLowerCaseEntities) {
    const struct {
        const char* text;
        const char* clean;
    } cases[] = {
        {"<b>Hi</b> &amp; bye", "Hi  bye"},
        {"x < y and y > z", "x  z"},
        {"<<b>>", ">"},
        {"<a\nhref='x'>link", "<a\nhref='x'>link"},  // a tag never spans lines
        {"unterminated <abbr title", "unterminated <abbr title"},
        {"&AMP; &#X26; &amp &; & x", "&AMP; &#X26; &amp &; & x"},  // upper case, unended or empty: kept
        {"&#38;&#x26;&#123456;&#x1f4a9a;", ""},
        {"&#1234567; &#x1234567;", "&#1234567; &#x1234567;"},  // over six digits: kept
        {"caf\xc3\xa9 &eacute;&nbsp;ok", "caf\xc3\xa9 ok"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(view::strip_markup(c.text), c.clean) << c.text;
}

// A directory's description: the tags go as above, the entities become their characters.
TEST(MarkupAsText, DecodesEntitiesOnceTheTagsAreGone) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"<p>Strong &amp; dark</p>", "Strong & dark"},
        {"&lt;b&gt;not a tag&lt;/b&gt;", "<b>not a tag</b>"},
        {"caf&eacute; &#38; &#x26; &AMP; &bogus; & x", "caf\xc3\xa9 & & &AMP; &bogus; & x"},  // names as HTML 4 has them
        {"<a\nhref='x'>link", "<a\nhref='x'>link"},
    };
    for (const auto& c : cases) EXPECT_EQ(view::markup_as_text(c.text), c.shown) << c.text;
}

TEST(Headers, BlockFollowsTheStreamAddressInOrderWithoutAnEncoding) {
    const std::string block = net::browser_header_block();
    EXPECT_EQ(block.rfind("\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)", 0), 0u) << block;
    EXPECT_TRUE(block.ends_with("\r\nCache-Control: max-age=0\r\nPragma: no-cache\r\n")) << block;
    // The HTTP layer decodes whatever it asks for; a fixed list would leave bodies compressed.
    EXPECT_EQ(block.find("Accept-Encoding"), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = block.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, net::browser_headers().size() + 1);
}

TEST(UnavailableFeed, IsOnePlaceholderWithoutChannelOrEntries) {
    const auto& f = unavailable_feed();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->status, 404);
    EXPECT_TRUE(f->bozo);
    EXPECT_FALSE(f->feed);
    EXPECT_FALSE(f->entries);
    EXPECT_EQ(f.get(), unavailable_feed().get());
}

namespace {
feed_record rec(const std::string& name, double next_check_due, std::optional<std::string> category = "rss",
                std::optional<int> fetch_status = std::nullopt, bool checking = false) {
    feed_record r;
    r.key = "http://example.org/" + name;
    r.display_name = name;
    r.next_check_due = next_check_due;
    r.category = std::move(category);
    if (fetch_status) {
        parsed_feed f;
        f.status = fetch_status;
        r.feed = std::make_shared<const parsed_feed>(f);
    }
    r.check_running = checking;
    return r;
}
}  // namespace

TEST(StatusText, NamesWhatIsBeingCheckedLoadedAndInError) {
    const double now = 1'700'000'000.5;
    const double later = now + 600;
    auto ended = rec("Ended", later, "rss", 200, false);
    const struct {
        const char* what;
        std::vector<feed_record> records;
        std::size_t loading;
        std::string text;
    } cases[] = {
        {"nothing due", {rec("A", later)}, 0, "Next feed update at 12:34:56"},
        {"blocked feeds are never due", {rec("Blocked", now * 2)}, 0, "Next feed update at 12:34:56"},
        {"a check that ended is not counted", {ended}, 0, "Next feed update at 12:34:56"},
        {"due at this very moment", {rec("Daily News", now), rec("B", later)}, 0, "Updating 1 feed: Daily News."},
        {"due and checking", {rec("A", now - 5), rec("B", later, "rss", 200, true)}, 0, "Updating 2 feeds, A, B."},
        {"the worked example",
         {rec("Daily News", later, "rss", 200, true), rec("Tech Talk", later, "error")},
         3,
         "Updating 1 feed: Daily News.. Loading 3 feeds for fast access.. One feed needs attention: Tech Talk"},
        {"fetch status above 399 needs attention",
         {rec("Gone", later, "rss", 404), rec("Broken", later, "podcast", 500), rec("Fine", later, "rss", 399)},
         0,
         "Next feed update at 12:34:56. 2 feeds need attention: Gone, Broken."},
        {"only five names of six",
         {rec("a", later, "error"), rec("b", later, "error"), rec("c", later, "error"), rec("d", later, "error"),
          rec("e", later, "error"), rec("f", later, "error")},
         0,
         "Next feed update at 12:34:56. 6 feeds need attention: a, b, c, d, e."},
        {"loading only", {}, 2, "Next feed update at 12:34:56. Loading 2 feeds for fast access."},
        {"five updating are all named",
         {rec("a", now), rec("b", now), rec("c", now), rec("d", now), rec("e", now)},
         0,
         "Updating 5 feeds, a, b, c, d, e."},
        {"past five the rest are counted",
         {rec("a", now), rec("b", now), rec("c", now), rec("d", now), rec("e", now), rec("f", later),
          rec("g", now, "rss", 200, true), rec("h", now, "error")},
         0,
         "Updating 7 feeds, a, b, c, d, e, and 2 more.. One feed needs attention: h"},
    };
    for (const auto& c : cases) {
        std::vector<view::feed_glance> feeds;
        for (const auto& r : c.records) feeds.push_back(view::glance(r));
        EXPECT_EQ(view::status_text(feeds, now, c.loading, [] { return std::string("12:34:56"); }), c.text) << c.what;
    }
}

namespace {

// What the description view shows for a feed text: cleaned, then converted.
std::string shown(const std::string& desc) { return view::description_text(view::strip_markup(desc)); }

TEST(DescriptionText, CleaningComesBeforeTheMarkers) {
    const struct {
        const char* desc;
        const char* expected;
    } cases[] = {
        {"Line one<br>Line two", "Line oneLine two"},
        {"Photo: <img src='a.jpg'> end", "Photo:  end"},
        {"Photo: <img\nsrc='a.jpg'> end", "Photo: image(a.jpg) end"},
        {"<img\nsrc='a.jpg'> end", "image(a.jpg) end"},
        {"<img\nsrc = 'a b.jpg'>", "image(ab.jpg)"},
        {"<img\nalt=1>", "image()"},
        {"<IMG\nsrc='a.jpg'>", "<IMG\nsrc='a.jpg'>"},
        // The one-line "</a>" is cleaned away, so the link tag has no end and stays.
        {"Read <a\nhref='/p'>the post</a> now", "Read <a\nhref='/p'>the post now"},
        {"<p>Hello <b>world</b></p>\n<img\nsrc=\"http://e.org/i.png\" alt=\"x\">",
         "Hello world\nimage(http://e.org/i.png)"},
        {"Tom &amp; Jerry &#38; &#x26; &AMP; &nbsp;|", "Tom  Jerry   &AMP; |"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.desc), c.expected) << c.desc;
}

TEST(DescriptionText, MarkersEndOnEveryInput) {
    const struct {
        const char* desc;
        const char* expected;
    } cases[] = {
        {"a<p>b</p>c", "a>b>c"},
        {"x<br />y<br>z", "x\ny\nz"},
        {"<a\nhref=\"http://x/?q=<a\">t</a> after", "link(http://x/?q=<a) after"},  // "<a" inside the address
        {"<a href='http://x/'>one</a> and <a href='http://y/'>two</a>", "link(http://x/) and link(http://y/)"},
        {"<img\nsrc='same'> <img\nsrc='same'>", "image(same) image(same)"},
        {"<abbr title=x> no end <aside", "<abbr title=x> no end <aside"},
        {"<img src='never closed", "<img src='never closed"},
        {"<a\nhref=</a>", "link()"},
        {"<img\nsrc=>", "image()"},
        {"<a>x</a>", "link()"},
        {"", ""},
        {"<", "<"},
        {"<a", "<a"},
        {"<img", "<img"},
    };
    for (const auto& c : cases) EXPECT_EQ(view::description_text(c.desc), c.expected) << c.desc;
}

TEST(DescriptionText, AMegabyteOfTagsIsConverted) {
    std::string unterminated, terminated, expected;
    while (unterminated.size() < (1u << 20)) unterminated += "text <a <abbr <img words\n";
    const std::string one_line(1u << 20, '<');  // no ">" anywhere: every "<" stays
    for (int i = 0; i < 40000; ++i) {
        terminated += "w <img\nsrc='p" + std::to_string(i) + "'> ";
        expected += "w image(p" + std::to_string(i) + ") ";
    }
    EXPECT_EQ(shown(unterminated), unterminated);
    EXPECT_EQ(shown(one_line), one_line);
    EXPECT_EQ(shown(terminated), expected);
}

TEST(FeedInfoRows, EveryValueKind) {
    parsed_feed feed;
    feed.feed = ordered_json::parse(R"({
        "title": "Daily <b>News</b>", "ttl": 7, "negative": -3, "huge": 18446744073709551615,
        "ratio": 2.0, "tiny": 1e-05, "flag": true, "nothing": null, "image": {"href": "x"},
        "tags": ["a", "", " ", "<br/>", "b"], "records": [{"a": 1}, {"b": 2}], "numbers": [1, 2.5, false], "empty": [],
        "unicode": "caf\u00e9", "author": "", "subtitle": " \t", "rights": "<p> </p>"
    })");
    const std::vector<std::string> names = {"ttl",   "title", "negative", "huge",    "ratio", "tiny", "flag", "nothing",
                                            "image", "tags",  "records",  "numbers", "empty", "unicode", "absent",
                                            "author", "subtitle", "rights"};
    EXPECT_EQ(view::feed_info_rows(feed, names), (std::vector<std::string>{
                                                     "ttl: 7",
                                                     "title: Daily <b>News</b>",
                                                     "negative: -3",
                                                     "huge: 18446744073709551615",
                                                     "ratio: 2.0",
                                                     "tiny: 1e-05",
                                                     "tags: a, b, ",
                                                     "numbers: 1, 2.5, ",  // a flag has no text
                                                     "unicode: caf\xc3\xa9",
                                                 }));
    EXPECT_TRUE(view::feed_info_rows(*unavailable_feed(), {"title"}).empty()) << "no channel, no rows";
}

TEST(FeedInfoRows, RealsReadBackTheSameWithAFraction) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},        {0.1, "0.1"},          {-0.5, "-0.5"},        {0.0001, "0.0001"},
        {1e-05, "1e-05"},    {1e16, "1e+16"},       {1e15, "1000000000000000.0"},
        {123456789.125, "123456789.125"},           {1.5e300, "1.5e+300"}, {0.0, "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(view::real_text(c.value), c.text) << c.value;
}

}  // namespace
