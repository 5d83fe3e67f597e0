// The feed search screen, its results' information and subscribing, and the chart
// screen, driven through their handlers against stand-ins on loopback.
#include "discovery_fixture.h"

#include "ui/screens/discovery/chart_screen.h"
#include "ui/screens/discovery/feed_search_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"

using namespace quillet;
using namespace quillet::testing;
using ui::feed_search_screen;
using action = ui::feed_search_screen::result_action;
using shown = dialog_answers::shown;
namespace fs = std::filesystem;

namespace {

// Drives the feed search and chart screens by calling their handlers, with the searches answered
// and the feeds served from loopback. A search test loads a canned answer, types into the entry,
// runs the search and then reads back the rows, the heading, the focus and the boxes that were
// raised. Acting on a row either subscribes, which shows in `state.feeds`, or opens an information
// screen on top. Answers have to be loaded before the search that consumes them, and feeds served
// before the subscription that fetches them. The chart tests follow the same pattern with country
// and size lists in place of results.
class FeedSearch : public DiscoveryTest {
protected:
    feed_search_screen& open_search() { return run<feed_search_screen>(ui::main_command::feed_search); }
    std::vector<shown> search_for(feed_search_screen& screen, const std::string& typed) {
        screen.entry().SetValue(wxString::FromUTF8(typed));
        // Put in place before the search starts, so that a refusal raised at once and a failure
        // reported after the wait both end up in `seen`.
        dialog_answers answers;
        screen.search();
        EXPECT_TRUE(answered());
        return answers.seen;
    }
    std::vector<shown> act(feed_search_screen& screen, int row, action what) {
        // The action works on the current row, so the cursor has to be moved first.
        screen.results().focus_row(row);
        dialog_answers answers;
        screen.act_on_current_row(what);
        return answers.seen;
    }
    // Two feeds of one title, one without a title and one more.
    std::string answer() {
        // The third result has an id but no title. It makes the count in the heading (4) differ
        // from the number of rows (3), and it shifts nothing above it: rows 0 and 1 are still
        // `/one` and `/two`.
        return R"({"results":[
            {"id":"feed/)" + feeds.url("/one") + R"(","title":"Daily","language":"en","topics":["news","world"]},
            {"id":"feed/)" + feeds.url("/two") + R"(","title":"Daily","description":"<p>word &amp; other</p>"},
            {"id":"feed/)" + feeds.url("/three") + R"("},
            {"id":"feed/)" + feeds.url("/four") + R"(","title":"Weekly"}]})";
    }
};

TEST_F(FeedSearch, SearchSendsTheTextAsTypedAndListsTitledResults) {
    search.answers(answer());
    open_still();
    auto& screen = open_search();
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(has_focus(screen.entry()));
    EXPECT_EQ(search_for(screen, " da& "), std::vector<shown>{});
    EXPECT_EQ(search.queries(), std::vector<std::string>{" da& "});
    // The blanks and the ampersand travel percent-encoded and untrimmed, while the heading below
    // shows the trimmed text. An unencoded `&` would have ended the query parameter after `da`.
    EXPECT_EQ(search.server.requests().back().target, "/v3/search/feeds/?query=%20da%26%20&count=20");
    EXPECT_EQ(heading(screen.results()), "4 results for da&") << "the count takes the untitled one too";
    EXPECT_EQ(rows(screen.results()), (std::vector<std::string>{"Daily", "Daily", "Weekly"}));
    EXPECT_EQ(screen.results().current_row(), 0);
    EXPECT_TRUE(has_focus(screen.results()));

    screen.back();
    EXPECT_TRUE(main_is_on_top());
    // A second opening brings back the rows of the last search but not its heading, which returns
    // to the plain one.
    auto& again = open_search();
    EXPECT_EQ(heading(again.results()), "Results.");
    EXPECT_EQ(rows(again.results()), (std::vector<std::string>{"Daily", "Daily", "Weekly"}));
}

TEST_F(FeedSearch, RefusalsFailuresAndEmptyAnswers) {
    open_still();
    auto& screen = open_search();
    // Four characters as typed but two once trimmed, so the minimum of three is measured on the
    // trimmed text. No request may go out for it.
    screen.entry().SetValue(" ab ");
    {
        dialog_answers answers;
        screen.search();
        EXPECT_EQ(answers.seen, (std::vector<shown>{{"Error!", "Searches must be 3 or more characters."}}));
        EXPECT_TRUE(search.queries().empty());
    }
    search.answers(answer());
    search_for(screen, "daily");
    const auto before = rows(screen.results());
    // Three ways to fail: no JSON at all, `results` of the wrong type, and an object without
    // `results`. Each one gives the same box and leaves the earlier rows standing.
    for (const char* bad : {"not json", R"({"results":7})", R"({"message":"rate limited"})"}) {
        search.answers(bad, 429);
        EXPECT_EQ(search_for(screen, "other"), (std::vector<shown>{{"Error!", "Search failed. Please try again later."}}))
            << bad;
        EXPECT_EQ(rows(screen.results()), before);
    }
    // An empty list is a valid answer, so it gets a box of its own. The rows and heading of the
    // previous search stay on view, but the focus goes back to the entry for another try.
    search.answers(R"({"results":[]})");
    EXPECT_EQ(search_for(screen, " none "), (std::vector<shown>{{"No Results.", "No results found for none."}}));
    EXPECT_EQ(rows(screen.results()), before);
    EXPECT_EQ(heading(screen.results()), "4 results for daily");
    EXPECT_TRUE(has_focus(screen.entry()));
    // The rows stand for no result any more: neither action does anything.
    feeds.serve("/one", rss_named("Daily One"));
    for (const action what : {action::subscribe, action::information}) {
        EXPECT_TRUE(act(screen, 0, what).empty());
        EXPECT_EQ(top<feed_search_screen>(), &screen);
    }
    EXPECT_FALSE(state.feeds.contains(feeds.url("/one")));
}

// Two results of one title: each row subscribes to its own feed.
TEST_F(FeedSearch, EachRowSubscribesToItsOwnResult) {
    search.answers(answer());
    feeds.serve("/one", rss_named("Daily One"));
    feeds.serve("/two", rss_named("Daily Two"));
    open_still();
    auto& screen = open_search();
    search_for(screen, "daily");
    // Row 1 goes first on purpose. A lookup by title would find the first "Daily" and subscribe to
    // `/one`, leaving no record for `/two` to be read below.
    for (int row : {1, 0}) {
        EXPECT_EQ(act(screen, row, action::subscribe), std::vector<shown>{}) << row;
        ASSERT_TRUE(subscribed());
        EXPECT_EQ(top<feed_search_screen>(), &screen);
        EXPECT_TRUE(has_focus(screen.results()));
        EXPECT_EQ(screen.results().current_row(), row);
    }
    // The stored name comes from the fetched feed, not from the search result, where both were
    // just "Daily".
    EXPECT_EQ(state.feeds.get(feeds.url("/two"))->display_name, "Daily Two");
    EXPECT_EQ(state.feeds.get(feeds.url("/one"))->display_name, "Daily One");
    screen.back();
    EXPECT_TRUE(tree().find_feed(feeds.url("/two")).IsOk()) << "the tree shows the new feeds";
}

TEST_F(FeedSearch, InformationListsTheResultsOwnFields) {
    search.answers(answer());
    open_still();
    auto& screen = open_search();
    search_for(screen, "daily");
    // Row 0 shows that topics are joined with a comma after each one, the last included. Row 1
    // shows that a missing language gives no line while missing topics still give an empty one,
    // and that markup and entities in the description become plain text.
    const struct {
        int row;
        std::vector<std::string> info;
    } cases[] = {
        {0, {"title: Daily", "language: en", "Topics:  news, world,"}},
        {1, {"title: Daily", "description: word & other", "Topics: "}},
    };
    for (const auto& c : cases) {
        act(screen, c.row, action::information);
        auto* info = top<ui::feed_info_screen>();
        ASSERT_TRUE(info) << c.row;
        EXPECT_EQ(rows(info->rows()), c.info);
        EXPECT_EQ(heading(info->rows()), "Feed Info.");
        info->close();
        EXPECT_EQ(top<feed_search_screen>(), &screen);
        EXPECT_TRUE(has_focus(screen.results()));
    }
}

TEST_F(FeedSearch, HostileResultsAreRefusedOrShownSafely) {
    // 1 << 20 is 1,048,576 characters; the row made from it may hold 500 bytes at most.
    const std::string long_title(1 << 20, 'T');
    // The raw string needs the `j` delimiter because the text itself contains `)"`, right after
    // `alert(1`, which would end a plain one.
    search.answers(R"j({"results":[{"id":"file:///etc/passwd","title":"Local"},{"id":"feed/javascript:alert(1)","title":"Script"},
        {"id":null,"title":")j" + long_title + R"("}]})");
    open_still();
    auto& screen = open_search();
    search_for(screen, "abc");
    EXPECT_LE(screen.results().row_text(2).utf8_string().size(), 500u);
    // Neither id leads to a web address, one being a file path and the other a script. Each
    // attempt ends in a single warning box.
    for (int row : {0, 1}) {
        const auto boxes = act(screen, row, action::subscribe);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Warning.");
    }
    EXPECT_TRUE(act(screen, 2, action::subscribe).empty()) << "no address: nothing happens";
    EXPECT_EQ(top<feed_search_screen>(), &screen);
    // No worker is left running by the three attempts.
    EXPECT_EQ(state.workers.running(), 0);
}

class Charts : public DiscoveryTest {
protected:
    ui::chart_screen& open_charts() { return run<ui::chart_screen>(ui::main_command::top_charts); }
};

TEST_F(Charts, AddSubscribesToTheChartAndStaysOpen) {
    // Afghanistan with 10 items is what the screen offers when nothing has been moved, so the
    // first `add_chart()` below needs no row to be chosen.
    feeds.serve("/api/v2/af/podcasts/top/10/podcasts.rss", rss_named("Top Afghanistan"));
    feeds.serve("/api/v2/gb/podcasts/top/25/podcasts.rss", rss_named("Top United Kingdom"));
    open_still();
    auto& screen = open_charts();
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(has_focus(screen.countries()));
    EXPECT_TRUE(screen.keys().empty()) << "neither its own keys nor the main screen's";
    EXPECT_EQ(heading(screen.countries()), "Country.");
    EXPECT_EQ(screen.countries().row_count(), 249);
    EXPECT_EQ(rows(screen.sizes()), (std::vector<std::string>{"10", "15", "20", "25", "30", "35", "40", "45", "50"}));
    EXPECT_EQ(heading(screen.sizes()), "Number of items to include in feed.");

    // One object watches all three additions. It must still be empty after the first, and at the
    // end it holds only the warning from the repeated one.
    dialog_answers answers;
    screen.add_chart();
    ASSERT_TRUE(subscribed());
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_TRUE(state.feeds.contains(feeds.url("/api/v2/af/podcasts/top/10/podcasts.rss")));
    EXPECT_EQ(top<ui::chart_screen>(), &screen);
    EXPECT_TRUE(has_focus(screen.countries()));

    // The row is found by its text, so the test does not depend on where the country stands among
    // the 249.
    int gb = -1;
    for (int i = 0; i < screen.countries().row_count(); ++i)
        if (screen.countries().row_text(i) == "United Kingdom") gb = i;
    screen.countries().focus_row(gb);
    // Sizes start at 10 and go up by 5, so row 3 is 25, the number in the second feed's path.
    screen.sizes().focus_row(3);
    screen.add_chart();
    ASSERT_TRUE(subscribed());
    EXPECT_TRUE(state.feeds.contains(feeds.url("/api/v2/gb/podcasts/top/25/podcasts.rss")));
    EXPECT_EQ(screen.countries().current_row(), gb) << "the lists keep their rows";
    EXPECT_EQ(screen.sizes().current_row(), 3);

    // The same chart again: the user is told, nothing is added.
    screen.add_chart();
    ASSERT_TRUE(subscribed());
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Warning.", "You are already subscribed to this feed."}}));
    // Afghanistan and the United Kingdom, with the repeat adding no third record.
    EXPECT_EQ(state.feeds.size(), 2u);

    screen.back();
    EXPECT_TRUE(main_is_on_top());
}

TEST_F(Charts, AMissingOrDamagedCountryListIsReported) {
    open_still();
    // The working directory comes first: a damaged copy there is the one read.
    write_file(fs::current_path() / "itunes_countrycodes.json", R"([["GB"]])");
    {
        dialog_answers answers;
        // The command is run directly because no chart screen opens here for `open_charts()` to
        // return.
        main().run(ui::main_command::top_charts);
        EXPECT_EQ(answers.seen,
                  (std::vector<shown>{{"Error!", "The list of countries (itunes_countrycodes.json) is missing or damaged."}}));
        EXPECT_TRUE(main_is_on_top());
    }
    // A changed file shows at the next opening.
    write_file(fs::current_path() / "itunes_countrycodes.json", R"([["NL","Netherlands"],["BE","Belgium"]])");
    auto& screen = open_charts();
    EXPECT_EQ(rows(screen.countries()), (std::vector<std::string>{"Netherlands", "Belgium"}));
    screen.back();

    fs::remove(fs::current_path() / "itunes_countrycodes.json");
    // With the copy in the working directory gone, the data directory is pointed at a folder that
    // does not exist, so the list cannot be found there either.
    const ScopedEnv no_data("QUILLET_DATA_DIR", (home.home() / "nowhere").string());
    dialog_answers answers;
    main().run(ui::main_command::top_charts);
    EXPECT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(main_is_on_top());
}

TEST_F(Charts, ScreenReaderSeesEveryControlNamed) {
    // The process id makes the window title differ from that of another run, as the walk over the
    // controls finds its window by title. It has to be set before the window opens.
    state.run.version = "charts-" + std::to_string(getpid());
    open_still();
    const std::string title = frame->GetTitle().utf8_string();
    open_charts();
    pump_for(200);
    EXPECT_TRUE(unnamed_focusable_controls(title).empty()) << "chart screen";
    top<ui::chart_screen>()->back();
    auto& screen = run<feed_search_screen>(ui::main_command::feed_search);
    pump_for(200);
    EXPECT_TRUE(unnamed_focusable_controls(title).empty()) << "feed search screen";

    // The busy screen, while the search waits for a service that does not answer.
    search.server.stall("/v3/search/feeds/");
    screen.entry().SetValue("slow");
    screen.search();
    ASSERT_TRUE(top<ui::busy_screen>());
    pump_for(200);
    EXPECT_TRUE(unnamed_focusable_controls(title).empty()) << "busy screen";
    // Had the search ended during the walk, the check above would have looked at the search screen
    // and passed for the wrong reason.
    ASSERT_TRUE(top<ui::busy_screen>()) << "still waiting when walked";
    top<ui::busy_screen>()->cancel();
}

}  // namespace
