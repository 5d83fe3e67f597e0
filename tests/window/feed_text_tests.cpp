// Feed texts as the per-feed screens show them: the description view's markers and
// the feed information rows.
#include "window/wxe.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// What the description view shows for a feed text: cleaned, then converted.
std::string shown(const std::string& desc) { return Mywin::process_html(wxe::cleanhtml(desc)); }

// The two steps depend on each other. Cleaning removes a tag that sits on one line, so a plain
// "<br>" leaves nothing behind. A tag broken by a newline gets through, and process_html then
// turns it into a marker: "<img\nsrc='a.jpg'>" becomes "image(a.jpg)". Blanks inside an address
// are dropped, a missing src gives "image()", and an upper-case "<IMG" is not recognised. The
// entities in lower case vanish with nothing put in their place, which is why "Tom &amp; Jerry"
// keeps two blanks.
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

// Here process_html gets the raw text, so one-line tags reach it too. "<p" and "</p" go but their
// ">" stays, hence "a>b>c", and both spellings of br become a newline. A tag that is never closed,
// or a longer name such as "<abbr", is left as it is.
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
    for (const auto& c : cases) EXPECT_EQ(Mywin::process_html(c.desc), c.expected) << c.desc;
}

// No time is checked: a conversion that searched the rest of the text again from each "<" would
// show up here only as a run that hardly ends.
TEST(DescriptionText, AMegabyteOfTagsIsConverted) {
    // The loop adds 25 bytes a round and stops at the first length of at least 1048576, which is
    // 41944 rounds or 1048600 bytes, without a single ">".
    std::string unterminated, terminated, expected;
    while (unterminated.size() < (1u << 20)) unterminated += "text <a <abbr <img words\n";
    const std::string one_line(1u << 20, '<');  // no ">" anywhere: every "<" stays
    // The running number makes every address different, so a marker that is lost, repeated or out
    // of order changes the result. The newline in the tag is needed to get it past the cleaning.
    for (int i = 0; i < 40000; ++i) {
        terminated += "w <img\nsrc='p" + std::to_string(i) + "'> ";
        expected += "w image(p" + std::to_string(i) + ") ";
    }
    EXPECT_EQ(shown(unterminated), unterminated);
    EXPECT_EQ(shown(one_line), one_line);
    EXPECT_EQ(shown(terminated), expected);
}

// Rows come in the order of the names asked for, not in that of the channel. Booleans, nulls,
// objects and absent keys give no row at all, while an empty list still gives "empty: ".
TEST(FeedInfoRows, EveryValueKind) {
    parsed_feed feed;
    feed.feed = ordered_json::parse(R"({
        "title": "Daily <b>News</b>", "ttl": 7, "negative": -3, "huge": 18446744073709551615,
        "ratio": 2.0, "tiny": 1e-05, "flag": true, "nothing": null, "image": {"href": "x"},
        "tags": ["a", "b"], "records": [{"a": 1}, {"b": 2}], "numbers": [1, 2.5, false], "empty": [],
        "unicode": "caf\u00e9"
    })");
    const std::vector<std::string> names = {"ttl",   "title", "negative", "huge",    "ratio", "tiny", "flag", "nothing",
                                            "image", "tags",  "records",  "numbers", "empty", "unicode", "absent"};
    // In a list, ", " follows each element, the last one too. An element that is neither text nor
    // a number leaves just its separator, so [1, 2.5, false] reads "1, 2.5, , ". Markup in the
    // title is kept at this stage.
    EXPECT_EQ(wxe::createfeedinfo(feed, names), (std::vector<std::string>{
                                                     "ttl: 7",
                                                     "title: Daily <b>News</b>",
                                                     "negative: -3",
                                                     "huge: 18446744073709551615",
                                                     "ratio: 2.0",
                                                     "tiny: 1e-05",
                                                     "tags: a, b, ",
                                                     "records: , , ",
                                                     "numbers: 1, 2.5, , ",
                                                     "empty: ",
                                                     "unicode: caf\xc3\xa9",
                                                 }));
    EXPECT_TRUE(wxe::createfeedinfo(*failed_feed2(), {"title"}).empty()) << "no channel, no rows";
}

// Whole values get ".0" so that they still read as reals. The exponent form starts at 1e16 on the
// large side and is in use at 1e-05 on the small side; 1e15 and 0.0001 are still written out.
TEST(FeedInfoRows, RealsReadBackTheSameWithAFraction) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},        {0.1, "0.1"},          {-0.5, "-0.5"},        {0.0001, "0.0001"},
        {1e-05, "1e-05"},    {1e16, "1e+16"},       {1e15, "1000000000000000.0"},
        {123456789.125, "123456789.125"},           {1.5e300, "1.5e+300"}, {0.0, "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(wxe::real_text(c.value), c.text) << c.value;
}

}  // namespace
