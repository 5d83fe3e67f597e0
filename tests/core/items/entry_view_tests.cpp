// What the item view shows and does with a feed's entries, worked out without a window.
#include "core/text/utf8.h"
#include "core/view/entry_filter.h"
#include "core/view/entry_rows.h"
#include "core/view/episode_links.h"

#include <gtest/gtest.h>

using namespace quillet;
using view::entry_row;

namespace {

// The order given here is the feed order, and an entry's index in it is the position the tests
// below expect back.
parsed_feed feed_of(std::vector<ordered_json> entries) {
    parsed_feed f;
    f.status = 200;
    f.feed = ordered_json{{"title", "Show"}};
    f.entries = std::move(entries);
    return f;
}

// Without a type the link has no "type" field at all, rather than an empty one. The rel is the
// same for web pages and episodes, so differences in the results come from the address and the
// type.
ordered_json link(const std::string& href, const std::string& type = "") {
    ordered_json l{{"href", href}, {"rel", "enclosure"}};
    if (!type.empty()) l["type"] = type;
    return l;
}

// An entry without a usable title is named "Item N", where N is the number of entries less the
// position. With seven entries, position 2 gives "Item 5" and position 6 gives "Item 1". A missing
// title, a blank one and a number are treated alike.
TEST(EntryRows, OneRowPerEntryKeepingItsPositionAndTitleOnOneLine) {
    // Line feed, tab, DEL, U+0085 and U+2028 each turn into one blank. The literal is split after
    // \x7f because the "de" that follows would otherwise be read as more hex digits.
    const auto feed = feed_of({
        {{"title", "Same"}},
        {{"title", "Same"}},  // two entries, one title: two rows
        {{"summary", "no title"}},
        {{"title", "  "}},
        {{"title", "line\none\ttab\x7f" "del\xc2\x85next\xe2\x80\xa8sep"}},
        {{"title", "\xe2\x80\x8f\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"}},  // a right-to-left mark stays
        {{"title", 42}},
    });
    EXPECT_EQ(view::all_entry_rows(feed), (std::vector<entry_row>{
                                              {"Same", 0},
                                              {"Same", 1},
                                              {"Item 5", 2},
                                              {"Item 4", 3},
                                              {"line one tab del next sep", 4},
                                              {"\xe2\x80\x8f\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 5},
                                              {"Item 1", 6},
                                          }));
    // Rows come in the order of the list passed in, and each keeps its position in the feed, so a
    // filtered or reordered list still leads to the right entry.
    EXPECT_EQ(view::entry_rows(feed, {4, 1}), (std::vector<entry_row>{{"line one tab del next sep", 4}, {"Same", 1}}));
    EXPECT_TRUE(view::all_entry_rows(parsed_feed{}).empty());
    EXPECT_EQ(view::episode_file_title(feed, 4), "line one tab del next sep");
    // The slash and the colon become underscores, and nothing is left of the question mark at the
    // end.
    EXPECT_EQ(view::episode_file_title(feed_of({{{"title", "a/b: c?"}}}), 0), "a_b_ c") << "safe for a file name";
}

// Only text fields make rows: the number, the list, the false and the object have none, while an
// empty text gives "empty: ". Code point order puts capitals first, so "Media" and "Zed" stand
// before "empty".
TEST(DetailRows, LinksAsMediaOrLinkRowsAndTextFieldsSortedByCodePoint) {
    // The links cover both ways to become a media row: an audio type in any case, as with a.ogg,
    // or an address ending in lower-case .mp3. c.MP3 without a type and the video stay link rows.
    const ordered_json entry = {
        {"title", "Episode <b>one</b> &amp; more"},
        {"summary", "first line\nsecond line"},
        {"link", "http://site/page"},
        {"links",
         {link("http://site/page", "text/html"), link("http://cdn/b.mp3"), link("http://cdn/a.ogg", "Audio/OGG"),
          link("http://cdn/c.MP3"), link("http://cdn/v.mp4", "video/mp4"), link("mailto:me@site")}},
        {"itunes_season", "2"},
        {"Zed", "upper-case key"},
        {"itunes_episode", 3},
        {"published_parsed", {2024, 1, 2}},
        {"explicit", false},
        {"author_detail", {{"name", "X"}}},
        {"empty", ""},
    };
    EXPECT_EQ(view::detail_rows(entry), (std::vector<std::string>{
                                            "Media: http://cdn/a.ogg",
                                            "Media: http://cdn/b.mp3",
                                            "Zed: upper-case key",
                                            "empty: ",
                                            "itunes_season: 2",
                                            "link: http://cdn/c.MP3",
                                            "link: http://cdn/v.mp4",
                                            "link: http://site/page",
                                            "link: http://site/page",
                                            "link: mailto:me@site",
                                            "summary: first line\nsecond line",
                                            "title: Episode one  more",
                                        }));
    EXPECT_TRUE(view::detail_rows(ordered_json::object()).empty());

    EXPECT_EQ(view::summary_text(entry), "first line\nsecond line");
    EXPECT_EQ(view::summary_text({{"summary", "<p>Hi &amp; bye</p>"}}), "Hi  bye");
    EXPECT_EQ(view::summary_text({{"title", "no summary"}}), "");
    // A summary that is not text is treated like a missing one.
    EXPECT_EQ(view::summary_text({{"summary", 5}}), "");
}

// Two limits are at work. A row is cut after 2,000 characters and gets an ellipsis, while a
// summary keeps its text but is broken into lines of at most 2,000 bytes, up to 50,000 characters
// in all.
TEST(LongTexts, RowsAreCutAndSummariesBrokenIntoLinesThatLayOutQuickly) {
    const std::string ellipsis = "\xe2\x80\xa6";
    EXPECT_EQ(view::shown_text("short"), "short");
    EXPECT_EQ(view::shown_text(std::string(2000, 'a')), std::string(2000, 'a'));
    EXPECT_EQ(view::shown_text(std::string(2001, 'a')), std::string(2000, 'a') + ellipsis);
    const std::string e_acute = "\xc3\xa9";
    std::string accents;
    for (int i = 0; i < 1500; ++i) accents += e_acute;  // 3,000 bytes, 1,500 characters: kept whole
    EXPECT_EQ(view::shown_text(accents), accents);
    // The second argument replaces the default limit, again counted in characters: three of them,
    // six bytes, are kept.
    EXPECT_EQ(view::shown_text(accents, 3), e_acute + e_acute + e_acute + ellipsis) << "cut between characters";

    const auto summary = [](const std::string& text) { return view::summary_text({{"summary", text}}); };
    const std::string word = "word ";
    std::string words;
    while (words.size() < 4500) words += word;  // 900 words on one line
    const std::string broken = summary(words);
    std::vector<std::string> lines;
    // Splits at line feeds. The last line has none, so find gives npos and min turns that into the
    // end of the text; start then passes the size and the loop ends.
    for (std::size_t start = 0; start <= broken.size();) {
        const std::size_t end = std::min(broken.find('\n', start), broken.size());
        lines.push_back(broken.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u);
    // Each word takes 5 bytes with its blank, so the 400th blank is byte 2,000 of the line. It is
    // replaced by the line feed, which leaves 1,999; the third line holds the remaining 500 bytes.
    EXPECT_EQ(lines[0].size(), 1999u) << "broken at the last blank, which goes";
    EXPECT_EQ(lines[0] + " " + lines[1] + " " + lines[2], words) << "nothing else changes";

    // With no blank to break at, the line is cut at the full 2,000 and a line feed is put in, so
    // no character is lost.
    const std::string lump(4100, 's');
    EXPECT_EQ(summary(lump), std::string(2000, 's') + "\n" + std::string(2000, 's') + "\n" + std::string(100, 's'));
    // The leading "a" shifts the pairs so that the limit falls inside a character. After "a", 399
    // pairs and one more two-byte letter the line has 1 + 1,995 + 2 = 1,998 bytes; the next
    // three-byte character would end at 2,001, so the break comes before it.
    std::string wide = "a";
    for (int i = 0; i < 1000; ++i) wide += e_acute + "\xe2\x82\xac";  // 5 bytes a pair, no blank
    const std::string wide_broken = summary(wide);
    EXPECT_EQ(wide_broken.find('\n'), 1998u) << "never inside a character";
    EXPECT_TRUE(utf8::valid(wide_broken));
    // Line feeds already in the text stay, the one at the end included.
    EXPECT_EQ(summary("short line\nnext line\n"), "short line\nnext line\n");

    const std::string megabyte(1 << 20, 'x');
    const std::string cut = summary(megabyte);
    EXPECT_EQ(cut.substr(cut.size() - 3), ellipsis);
    // 50,000 characters fill 25 lines, and the 25th line feed stands before the ellipsis, which is
    // on a line of its own. The ellipsis takes 3 bytes.
    EXPECT_EQ(cut.size(), 50000u + 25u + 3u) << "50,000 characters in lines of 2,000, then the ellipsis";
}

// A detail row is plain text, so its kind has to be read from its first characters. A mark further
// in, as in "title: Media: not a link", does not count, and "link:" needs an http or https address
// after it.
TEST(DetailRows, ARowIsActedOnByItsBeginning) {
    using enum view::detail_row_kind;
    // The two kinds hand on different text: the media address starts right after the blank, while
    // the web link text keeps that blank in front.
    const struct {
        std::string row;
        view::detail_row_kind kind;
        std::string handed_on;  // the address, or the link menu's text
    } cases[] = {
        {"Media: http://cdn/a.mp3?x=1", media, "http://cdn/a.mp3?x=1"},
        {"link: http://site/page", web_link, " http://site/page"},
        {"Link: https://site/page", web_link, " https://site/page"},
        {"link: /relative/page", text, ""},
        {"link: mailto:me@site", text, ""},
        {"title: Media: not a link", text, ""},
        {"summary: link: http://x", text, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view::kind_of_detail_row(c.row), c.kind) << c.row;
        // Each helper is called only for the kind of row it is meant for; a text row hands nothing
        // on.
        const std::string handed_on = c.kind == media      ? view::media_row_address(c.row)
                                      : c.kind == web_link ? view::web_row_link_text(c.row)
                                                           : "";
        EXPECT_EQ(handed_on, c.handed_on) << c.row;
    }
    // A row that ends at the colon gives an empty address.
    EXPECT_EQ(view::media_row_address("Media:"), "");
}

// An address is media if it contains .mp3, .ogg, .wav, .m4a or mp4, in lower case and at any
// place. What does not match goes to the other list, and both lists keep the order of the links.
TEST(MediaLinks, TheEntryListMenuLooksOnlyAtTheAddress) {
    const struct {
        const char* what;
        std::vector<ordered_json> links;
        std::vector<std::string> media, other;
    } cases[] = {
        {"each mark",
         {link("http://h/a.mp3"), link("http://h/b.ogg"), link("http://h/c.wav"), link("http://h/d.m4a"), link("http://h/e.mp4")},
         {"http://h/a.mp3", "http://h/b.ogg", "http://h/c.wav", "http://h/d.m4a", "http://h/e.mp4"},
         {}},
        {"mp4 without its dot, anywhere", {link("http://h/mp4s/video")}, {"http://h/mp4s/video"}, {}},
        {"a mark inside the address", {link("http://h/a.mp3?x=1"), link("http://h/x.ogg/page")},
         {"http://h/a.mp3?x=1", "http://h/x.ogg/page"}, {}},
        {"case matters", {link("http://h/A.MP3"), link("http://h/b.Ogg")}, {}, {"http://h/A.MP3", "http://h/b.Ogg"}},
        {"the type is not looked at", {link("http://h/stream?id=1", "audio/mpeg")}, {}, {"http://h/stream?id=1"}},
        {"web page first, episode second", {link("http://h/page", "text/html"), link("http://h/ep.mp3")},
         {"http://h/ep.mp3"}, {"http://h/page"}},
        {"only web links", {link("http://h/one"), link("http://h/two")}, {}, {"http://h/one", "http://h/two"}},
        {"no links", {}, {}, {}},
        {"an empty address is no link", {link("")}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto split = view::split_for_media_menu({{"title", "t"}, {"links", c.links}});
        EXPECT_EQ(split.media, c.media) << c.what;
        EXPECT_EQ(split.other, c.other) << c.what;
    }
    // An entry without the "links" field gives the same two empty lists as one whose list is
    // empty.
    const auto none = view::split_for_media_menu({{"title", "no links field"}});
    EXPECT_TRUE(none.media.empty() && none.other.empty());
}

// The pane takes an address ending in .mp3 or an audio type in any case. The downloaded test also
// takes the .mp3 ending, but of the types only the exact lower-case audio/mpeg, audio/ogg and
// audio/wav, so audio/x-m4a passes the first and not the second. Neither accepts a.mp3?x, which
// the entry list menu does.
TEST(MediaLinks, ThePaneAndTheDownloadedTestHaveRulesOfTheirOwn) {
    const struct {
        feed_link link;
        bool pane_media;
        bool downloadable;
    } cases[] = {
        {{"http://h/a.mp3", "", "", "", ""}, true, true},
        {{"http://h/a.MP3", "", "", "", ""}, false, false},
        {{"http://h/a", "AUDIO/MPEG", "", "", ""}, true, false},
        {{"http://h/a", "audio/mpeg", "", "", ""}, true, true},
        {{"http://h/a", "audio/ogg", "", "", ""}, true, true},
        {{"http://h/a", "audio/wav", "", "", ""}, true, true},
        {{"http://h/a", "audio/x-m4a", "", "", ""}, true, false},
        {{"http://h/a.mp4", "video/mp4", "", "", ""}, false, false},
        {{"http://h/a.mp3?x", "", "", "", ""}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(view::is_pane_media_link(c.link), c.pane_media) << c.link.href << " " << c.link.type;
        // The pane rule is asked about a link, the other about an entry, so the same address and
        // type are wrapped in an entry with one link.
        ordered_json l{{"href", c.link.href}, {"type", c.link.type}};
        EXPECT_EQ(view::episode_audio_link({{"links", {l}}}).has_value(), c.downloadable) << c.link.href << " " << c.link.type;
    }
    // The first link that qualifies.
    EXPECT_EQ(view::episode_audio_link({{"links", {link("http://h/page"), link("http://h/1.mp3"), link("http://h/2.mp3")}}}),
              "http://h/1.mp3");
}

// Values from seasons and episode types go into one list without repeats, after the two fixed
// choices. They are sorted as text, so "10" comes before "2". The number 3 is offered as "3", null
// and missing fields add nothing, and "Full", "full" and "full " stay three values.
TEST(EntryFilter, OffersClearDownloadedAndEveryValueInCodePointOrder) {
    const auto feed = feed_of({
        {{"title", "a"}, {"itunes_season", "1"}, {"itunes_episodetype", "full"}},
        {{"title", "b"}, {"itunes_season", "10"}, {"itunes_episodetype", "trailer"}},
        {{"title", "c"}, {"itunes_season", "2"}, {"itunes_episodetype", "full"}},
        {{"title", "d"}, {"itunes_season", "Full"}},
        {{"title", "e"}, {"itunes_season", "full "}},
        {{"title", "f"}, {"itunes_season", nullptr}},
        {{"title", "g"}, {"itunes_season", 3}},
        {{"title", "h"}, {"itunes_episodetype", ""}},
        {{"title", "i"}},
    });
    std::vector<std::string> labels;
    for (const auto& c : view::filter_choices(feed)) labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Clear.", "Downloaded", "(empty)", "1", "10", "2", "3", "Full", "full",
                                                "full ", "trailer"}));
    const auto choices = view::filter_choices(feed);
    EXPECT_EQ(choices[0].filter.what, view::entry_filter::kind::everything);
    EXPECT_EQ(choices[1].filter.what, view::entry_filter::kind::downloaded);
    // "(empty)" is only the label; the filter itself holds the empty text and is compared with
    // that.
    EXPECT_EQ(choices[2].filter, (view::entry_filter{view::entry_filter::kind::value, ""}));

    EXPECT_TRUE(view::has_season_data(feed));
    EXPECT_TRUE(view::has_season_data(feed_of({{{"title", "x"}, {"itunes_season", ""}}}))) << "an empty text counts";
    // A null season counts as no season, unlike the empty text above.
    EXPECT_FALSE(view::has_season_data(feed_of({{{"title", "x"}, {"itunes_season", nullptr}}})));
    EXPECT_FALSE(view::has_season_data(feed_of({{{"title", "x"}, {"itunes_episode_type", "full"}}})))
        << "the parser's name is itunes_episodetype";
    EXPECT_FALSE(view::has_season_data(feed_of({})));
    // A feed without entries still offers the two fixed choices.
    EXPECT_EQ(view::filter_choices(feed_of({})).size(), 2u);
}

// A value is looked for in the season and in the type alike: "full" finds entry 0 by its type and
// entry 2 by its season. The match is exact, so "2" leaves out "2 " and "Full" finds nothing. The
// empty value finds entry 4, whose type is an empty text, but not entry 5, which has neither
// field.
TEST(EntryFilter, EachChoiceKeepsItsEntriesInFeedOrder) {
    const auto feed = feed_of({
        {{"title", "a"}, {"itunes_season", "1"}, {"itunes_episodetype", "full"}},
        {{"title", "b"}, {"itunes_season", "2"}, {"itunes_episodetype", "bonus"}},
        {{"title", "c"}, {"itunes_season", "full"}},  // one text as season and as type
        {{"title", "d"}, {"itunes_season", "2 "}},
        {{"title", "e"}, {"itunes_episodetype", ""}},
        {{"title", "f"}},
    });
    using k = view::entry_filter::kind;
    const struct {
        view::entry_filter filter;
        std::vector<std::size_t> passing;
    } cases[] = {
        {{k::everything, {}}, {0, 1, 2, 3, 4, 5}},
        {{k::value, "2"}, {1}},
        {{k::value, "bonus"}, {1}},
        {{k::value, "full"}, {0, 2}},
        {{k::value, "Full"}, {}},
        {{k::value, ""}, {4}},
        {{k::downloaded, {}}, {1, 5}},
    };
    // One flag for each entry, by its position in the feed; only the downloaded choice depends on
    // them, and here it passes 1 and 5.
    const std::vector<bool> downloaded{false, true, false, false, false, true};
    for (const auto& c : cases)
        EXPECT_EQ(view::passing_entries(feed, c.filter, downloaded), c.passing) << c.filter.value;
    // Without the flags no entry counts as downloaded, so the result is empty rather than the
    // whole feed.
    EXPECT_TRUE(view::passing_entries(feed, {k::downloaded, {}}).empty()) << "nothing known to be downloaded";
}

}  // namespace
