// The episodes a whole-archive download offers, and the user's choice among them.
#include "core/downloads/episode_selection.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::downloads;

namespace {

// An empty type leaves the "type" key out altogether instead of storing "", so a case can show a
// link that has an address and nothing else.
ordered_json link(const std::string& href, const std::string& type = {}) {
    ordered_json l = {{"href", href}};
    if (!type.empty()) l["type"] = type;
    return l;
}

// The extra fields are assigned after title and links, so an extra with one of those names would
// replace it. Values keep their JSON kind: a season given as the number 2 stays a number.
ordered_json entry(const std::string& title, ordered_json links, ordered_json extra = ordered_json::object()) {
    ordered_json e = {{"title", title}, {"links", std::move(links)}};
    for (const auto& [k, v] : extra.items()) e[k] = v;
    return e;
}

// The entry list is set even when it is empty, which makes this a different input from a default
// parsed_feed.
parsed_feed feed_of(std::vector<ordered_json> entries) {
    parsed_feed f;
    f.status = 200;
    f.feed = ordered_json{{"title", "Show"}};
    f.entries = std::move(entries);
    return f;
}

std::vector<std::string> addresses(const std::vector<archive_episode>& episodes) {
    std::vector<std::string> out;
    for (const auto& e : episodes) out.push_back(e.address);
    return out;
}

TEST(ArchiveOffer, TheFirstEpisodeLinkOfEachEntry) {
    // The rows pin down what counts as an episode link. A type of audio/mpeg or audio/wav is
    // enough whatever the address looks like, and an .mp3 address is enough without a type. The
    // match on the extension minds its case, so a.MP3 offers nothing, and the m4a and mp4 rows
    // offer nothing even with an audio type.
    const struct {
        const char* what;
        ordered_json links;
        std::string expected;  // empty: the entry offers nothing
    } cases[] = {
        {"page, then enclosure", {link("https://s.test/page", "text/html"), link("https://s.test/a.mp3")},
         "https://s.test/a.mp3"},
        {"two audio enclosures", {link("https://s.test/1.ogg", "audio/ogg"), link("https://s.test/2.mp3")},
         "https://s.test/1.ogg"},
        {"upper-case extension", {link("https://s.test/a.MP3")}, ""},
        {"m4a", {link("https://s.test/a.m4a", "audio/x-m4a")}, ""},
        {"mp4", {link("https://s.test/a.mp4", "audio/mp4")}, ""},
        {"mpeg whatever the name", {link("https://s.test/play?id=1", "audio/mpeg")}, "https://s.test/play?id=1"},
        {"wav", {link("https://s.test/a", "audio/wav")}, "https://s.test/a"},
        {"a link without a type first", {link("https://s.test/page"), link("https://s.test/b", "audio/mpeg")},
         "https://s.test/b"},
        {"a link without an address first", {{{"type", "audio/mpeg"}}, link("https://s.test/c.mp3")},
         "https://s.test/c.mp3"},
        {"no links", ordered_json::array(), ""},
    };
    // The whole list is compared, not just its first element, so an entry with two audio
    // enclosures must give one episode and not two.
    for (const auto& c : cases) {
        const auto offer = archive_offer_of(feed_of({entry("Ep", c.links)}));
        if (c.expected.empty()) EXPECT_TRUE(offer.episodes.empty()) << c.what;
        else EXPECT_EQ(addresses(offer.episodes), std::vector<std::string>{c.expected}) << c.what;
    }
}

TEST(ArchiveOffer, EpisodesCarryTheirSegmentSafeTitleAndSeason) {
    // This entry has a link that would do but no title key, and so it is not among the episodes
    // expected below.
    auto untitled = entry("x", {link("https://s.test/u.mp3")});
    untitled.erase("title");
    const auto offer = archive_offer_of(feed_of({
        entry("Trailer: one/two", {link("https://s.test/ep1.mp3?src=rss", "audio/mpeg")},
              {{"itunes_episodetype", "trailer"}, {"itunes_season", "1"}}),
        entry("Two", {link("https://s.test/2.mp3")}, {{"itunes_season", "2"}}),
        entry("Three", {link("https://s.test/3.mp3")}, {{"itunes_season", "1"}}),
        entry("Four", {link("https://s.test/4.mp3")}),
        entry("Page only", {link("https://s.test/p", "text/html")}, {{"itunes_season", "9"}}),
        untitled,
        entry("Two again", {link("https://s.test/2.mp3")}, {{"itunes_season", 2}}),
    }));
    // Seven entries go in. "Page only" has no audio link and the untitled one has no title, which
    // leaves five, with "Two again" at index 4.
    ASSERT_EQ(offer.episodes.size(), 5u);
    // The file name keeps the query of the address. In the title ":" and "/" each become "_", so
    // "Trailer: one/two" gives "Trailer_ one_two". The episode type "trailer" takes the place of
    // the season number 1.
    EXPECT_EQ(offer.episodes[0], (archive_episode{"https://s.test/ep1.mp3?src=rss", "ep1.mp3?src=rss",
                                                  "Trailer_ one_two", std::string("trailer")}));
    EXPECT_EQ(offer.episodes[1].season, "2");
    EXPECT_EQ(offer.episodes[2].season, "1");
    EXPECT_EQ(offer.episodes[3].season, std::nullopt);
    EXPECT_EQ(offer.episodes[4].address, "https://s.test/2.mp3") << "the same address twice is offered twice";
    // The season came in as a number here and as a string in "Two"; both must end as the same
    // text, or one season would be listed twice.
    EXPECT_EQ(offer.episodes[4].season, "2");
    // An entry without an episode still names its season; the first appearance decides the order.
    EXPECT_EQ(offer.seasons, (std::vector<std::string>{"trailer", "2", "1", "9"}));
}

// An entry list that is present but empty and a default parsed_feed must both give an empty offer
// rather than fail.
TEST(ArchiveOffer, NothingToOfferWithoutEntries) {
    EXPECT_TRUE(archive_offer_of(feed_of({})).episodes.empty());
    parsed_feed placeholder;
    EXPECT_TRUE(archive_offer_of(placeholder).episodes.empty());
}

TEST(ArchiveOffer, HostileTitlesBecomePlainFileNames) {
    // The three titles are a path that climbs a folder, a lone separator and a name of 500
    // characters. The checks below are bounds, not exact names: no "/", not "..", not empty and at
    // most 200 bytes.
    const auto offer = archive_offer_of(feed_of({entry("../x", {link("https://s.test/1.mp3")}),
                                                 entry("/", {link("https://s.test/2.mp3")}),
                                                 entry(std::string(500, 'a'), {link("https://s.test/3.mp3")})}));
    ASSERT_EQ(offer.episodes.size(), 3u);
    for (const auto& e : offer.episodes) {
        EXPECT_EQ(e.title.find('/'), std::string::npos) << e.title;
        EXPECT_NE(e.title, "..");
        EXPECT_FALSE(e.title.empty());
        EXPECT_LE(e.title.size(), 200u);
    }
}

// A and C share season 1 and B is alone in season 2, so toggling season 1 touches rows 0 and 2 and
// skips the row between them. The season list is given by hand and not worked out from the
// episodes.
archive_offer three_episodes() {
    return {{{"a", "a", "A", std::string("1")},
             {"b", "b", "B", std::string("2")},
             {"c", "c", "C", std::string("1")}},
            {"2", "1"}};
}

// The text of a row carries both its check mark and its title, so comparing the rows covers state
// and order together.
std::vector<std::string> rows_of(const episode_selection& s) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < s.row_count(); ++i) rows.push_back(s.row_text(i));
    return rows;
}

std::vector<std::string> titles(const std::vector<archive_episode>& episodes) {
    std::vector<std::string> out;
    for (const auto& e : episodes) out.push_back(e.title);
    return out;
}

TEST(EpisodeSelection, TogglesAsATable) {
    using steps = std::function<void(episode_selection&)>;
    // Rows and chosen are compared apart because they follow different orders: rows stay where
    // they are, while chosen follows the order in which episodes were checked.
    const struct {
        const char* what;
        steps act;
        std::vector<std::string> rows;
        std::vector<std::string> chosen;
    } cases[] = {
        {"submitted at once", [](episode_selection&) {}, {"Checked A", "Checked B", "Checked C"}, {"A", "B", "C"}},
        {"one row off", [](episode_selection& s) { s.toggle(1); }, {"Checked A", "Unchecked B", "Checked C"},
         {"A", "C"}},
        {"checked again goes last",
         [](episode_selection& s) {
             // The choice goes from A, B, C to B, C and then to B, C, A: a row checked again joins
             // the end.
             s.toggle(0);
             s.toggle(0);
         },
         {"Checked A", "Checked B", "Checked C"},
         {"B", "C", "A"}},
        {"toggle all clears",
         [](episode_selection& s) {
             // With A and C still checked, toggle_all clears everything. It does not invert the
             // rows, which would have checked B.
             s.toggle(1);
             s.toggle_all();
         },
         {"Unchecked A", "Unchecked B", "Unchecked C"},
         {}},
        {"toggle all from nothing restores the order",
         [](episode_selection& s) {
             // The two single toggles leave the choice as B, C, A. The first toggle_all empties it
             // and the second checks all rows in row order, so the earlier order is forgotten.
             s.toggle(0);
             s.toggle(0);
             s.toggle_all();
             s.toggle_all();
         },
         {"Checked A", "Checked B", "Checked C"},
         {"A", "B", "C"}},
        {"a season turns over", [](episode_selection& s) { s.toggle_season("1"); },
         {"Unchecked A", "Checked B", "Unchecked C"},
         {"B"}},
        {"a partly checked season is inverted",
         [](episode_selection& s) {
             // A is off and C is on when season 1 is toggled, so each row flips by itself: A joins
             // the choice after B, and C leaves it.
             s.toggle(0);
             s.toggle_season("1");
         },
         {"Checked A", "Checked B", "Unchecked C"},
         {"B", "A"}},
        {"a row out of range changes nothing", [](episode_selection& s) { s.toggle(7); },
         {"Checked A", "Checked B", "Checked C"},
         {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        // A new selection for each case keeps the toggles of one row of the table out of the next.
        episode_selection s(three_episodes());
        c.act(s);
        EXPECT_EQ(rows_of(s), c.rows) << c.what;
        EXPECT_EQ(titles(s.chosen()), c.chosen) << c.what;
    }
}

TEST(EpisodeSelection, SeasonMenuIsSortedByText) {
    // Seasons sort as text, so "10" comes before "2" because '1' sorts before '2'. toggle_season
    // returns the indexes of the rows it changed, here row 1 for season "10".
    episode_selection s({{{"a", "a", "A", std::string("2")}, {"b", "b", "B", std::string("10")}}, {"2", "10"}});
    EXPECT_TRUE(s.has_seasons());
    EXPECT_EQ(s.season_menu(), (std::vector<std::string>{"10", "2"}));
    EXPECT_EQ(s.toggle_season("10"), std::vector<std::size_t>{1});
    EXPECT_FALSE(episode_selection({{{"a", "a", "A", std::nullopt}}, {}}).has_seasons());
}

TEST(EpisodeSelection, EqualEpisodesAreRowsOfTheirOwn) {
    // The two episodes are equal in every field, so a selection that looked episodes up by value
    // would switch both rows, or the wrong one. Toggling has to go by row index.
    episode_selection s({{{"a", "a", "A", std::nullopt}, {"a", "a", "A", std::nullopt}}, {}});
    s.toggle(1);
    EXPECT_EQ(rows_of(s), (std::vector<std::string>{"Checked A", "Unchecked A"}));
    EXPECT_EQ(s.chosen().size(), 1u);
}

}  // namespace
