// The discovery screens, the busy screen and the category pick list under real key presses.
#include "discovery_fixture.h"

#include "ui/screens/discovery/category_picker.h"
#include "ui/screens/discovery/chart_screen.h"
#include "ui/screens/discovery/directory_search_screen.h"
#include "ui/screens/discovery/feed_search_screen.h"

#include <wx/timer.h>
#include <wx/uiaction.h>

#include <httplib.h>

using namespace quillet;
using namespace quillet::testing;

namespace {

// Finds out which screen a key really reaches, by sending it to whatever has the focus instead of
// calling a handler. A test scripts or stalls the loopback servers, opens a screen by shortcut or
// command and focuses a control before it presses anything, because a key follows the focus.
// Searches and subscriptions put a busy or progress screen on top; a stalled server keeps it there
// while keys meant for the screen beneath are tried. The last test holds the answer back instead
// and records what a screen reader would be told once it arrives.
class DiscoveryKeys : public DiscoveryTest, protected real_keys {
protected:
    // Focuses the field first, because the simulator types into whatever has the focus, then pumps
    // so that the characters have been handled before the next key is pressed.
    void type(wxWindow* field, const char* text) {
        focus(field);
        sim.Text(text);
        pump_for(150);
    }

    wxUIActionSimulator sim;
};

TEST_F(DiscoveryKeys, AltSOpensTheDirectorySearchWhoseKeysWork) {
    directory.answers("/search/byterm", R"({"feeds":[{"title":"Bats","author":"Ann","url":"https://example.org/b"}]})");
    open_still();
    pick_from_menus("");
    focus(&tree());
    press('S', wxMOD_ALT);
    auto* screen = top<ui::directory_search_screen>();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->entry().HasFocus());

    type(&screen->entry(), "bats");
    press(WXK_RETURN);
    ASSERT_TRUE(answered());
    EXPECT_EQ(directory.calls().size(), 1u);
    EXPECT_EQ(rows(screen->results()), std::vector<std::string>{"Bats by Ann"});
    EXPECT_TRUE(screen->results().HasFocus());

    // The search screen's shortcuts have to work from the list as well as from the entry, so the
    // focus is set explicitly before each is tried.
    focus(&screen->results());
    press('G', wxMOD_ALT);
    ASSERT_TRUE(answered());
    EXPECT_EQ(directory.calls().size(), 2u) << "Alt+G searches from the list too";

    focus(&screen->entry());
    press('H', wxMOD_ALT);
    EXPECT_TRUE(screen->results().HasFocus());

    for (const auto& [key, modifiers] : {std::pair{int(WXK_MENU), wxMOD_NONE}, std::pair{int(WXK_RETURN), wxMOD_NONE}}) {
        focus(&screen->results());
        // Counted anew for each key, so that each one has to bring up exactly one menu. Enter
        // opens the menu too; it does not subscribe straight away.
        const std::size_t before = menus_shown.size();
        press(key, modifiers);
        ASSERT_EQ(menus_shown.size(), before + 1) << key;
        EXPECT_EQ(menus_shown.back(),
                  (std::vector<std::string>{"View Information.", "View description.", "Subscribe."}));
    }

    focus(&screen->entry());
    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    EXPECT_TRUE(tree().HasFocus());

    focus(&tree());
    press('S', wxMOD_ALT);
    // Looked up again because the earlier pointer belonged to the screen that Escape closed. This
    // second visit tries the other way out, Alt+B, from the results instead of the entry.
    screen = top<ui::directory_search_screen>();
    ASSERT_TRUE(screen);
    focus(&screen->results());
    press('B', wxMOD_ALT);
    EXPECT_TRUE(main_is_on_top());
}

// While a search waits, only Escape is live: it gives up, and the search screen's own
// keys beneath neither leave it nor start another search.
TEST_F(DiscoveryKeys, EscapeGivesUpAWaitingSearch) {
    directory.server.stall("/api/1.0/search/byterm");
    open_still();
    auto& screen = run<ui::directory_search_screen>(ui::main_command::directory_search);
    type(&screen.entry(), "slow");
    press(WXK_RETURN);
    auto* busy = top<ui::busy_screen>();
    ASSERT_TRUE(busy);
    // Without this wait Escape could come before the request was sent, and the count at the end
    // would have nothing to find.
    ASSERT_TRUE(pump_until([&] { return !directory.server.requests().empty(); }, 5000));
    focus(&busy->gauge());
    for (const auto& [key, modifiers] : {std::pair{int('B'), wxMOD_ALT}, std::pair{int('G'), wxMOD_ALT}}) {
        press(key, modifiers);
        // Comparing the pointer and not just the type also catches a busy screen that was replaced
        // by a new search's.
        EXPECT_EQ(top<ui::busy_screen>(), busy) << key;
    }
    press(WXK_ESCAPE);
    EXPECT_EQ(top<ui::directory_search_screen>(), &screen);
    EXPECT_TRUE(screen.entry().HasFocus());
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(3)));
    // Still the one request: Alt+G did not start a second search behind the busy screen.
    EXPECT_EQ(directory.server.requests().size(), 1u);
}

// The progress screen of a subscription has its own Escape; the results' keys beneath
// can neither close the screen it returns to nor start a second subscription.
TEST_F(DiscoveryKeys, DuringASubscriptionOnlyItsProgressKeysAreLive) {
    // The result has its address already, so subscribing goes straight to the feed server without
    // a look-up by id.
    directory.answers("/podcasts/trending", R"({"feeds":[{"title":"Slow","url":")" + feeds.url("/slow") + R"("}]})");
    feeds.stall("/slow");
    open_still();
    auto& screen = run<ui::directory_search_screen>(ui::main_command::directory_search);
    screen.search_trending();
    ASSERT_TRUE(answered());
    // Chosen before Enter is pressed, because Enter opens the results' menu and the choice is made
    // from there.
    pick_from_menus("Subscribe.");
    focus(&screen.results());
    press(WXK_RETURN);
    auto* progress = top<ui::subscribe_progress_screen>();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(pump_until([&] { return !feeds.requests().empty(); }, 5000));
    focus(&progress->gauge());
    // Enter is among these keys because on the results it would open the menu again, where
    // "Subscribe." is still the choice.
    for (const auto& [key, modifiers] : {std::pair{int('B'), wxMOD_ALT}, std::pair{int('G'), wxMOD_ALT},
                                         std::pair{int('H'), wxMOD_ALT}, std::pair{int(WXK_RETURN), wxMOD_NONE}}) {
        press(key, modifiers);
        EXPECT_EQ(top<ui::subscribe_progress_screen>(), progress) << key;
    }
    press(WXK_ESCAPE);
    EXPECT_EQ(top<ui::directory_search_screen>(), &screen);
    EXPECT_TRUE(screen.results().HasFocus());
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(10)));
    // One request and no stored feed: no key started a second subscription, and the one given up
    // left nothing behind.
    EXPECT_EQ(feeds.requests().size(), 1u);
    EXPECT_EQ(state.feeds.size(), 0u);
}

TEST_F(DiscoveryKeys, CtrlDOpensTheFeedSearch) {
    search.answers(R"({"results":[{"id":"feed/https://example.org/f","title":"Found"}]})");
    open_still();
    // One round for each way out. The second also shows that the search opens again after it has
    // been left.
    for (const auto& [key, modifiers] : {std::pair{int(WXK_ESCAPE), wxMOD_NONE}, std::pair{int('B'), wxMOD_ALT}}) {
        focus(&tree());
        press('D', wxMOD_CONTROL);
        auto* screen = top<ui::feed_search_screen>();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->entry().HasFocus());
        type(&screen->entry(), "found");
        press(WXK_RETURN);
        ASSERT_TRUE(answered());
        EXPECT_EQ(rows(screen->results()), std::vector<std::string>{"Found"});
        EXPECT_TRUE(screen->results().HasFocus());
        focus(&screen->entry());
        press('H', wxMOD_ALT);
        EXPECT_TRUE(screen->results().HasFocus());
        press(key, modifiers);
        EXPECT_TRUE(main_is_on_top()) << key;
    }
}

TEST_F(DiscoveryKeys, ChartScreenTakesNoKeysButItsButtonsWork) {
    // The charts address is pointed at this feed server, so the path is the one the screen builds
    // for its first country.
    feeds.serve("/api/v2/af/podcasts/top/10/podcasts.rss", rss_named("Top"));
    open_still();
    auto& screen = run<ui::chart_screen>(ui::main_command::top_charts);
    focus(&screen.countries());
    // Alt+S opens the directory search from the main screen, and Escape and Alt+B leave the search
    // screens; here none of them may do anything.
    for (const auto& [key, modifiers] : {std::pair{int(WXK_ESCAPE), wxMOD_NONE}, std::pair{int('S'), wxMOD_ALT},
                                         std::pair{int('B'), wxMOD_ALT}}) {
        press(key, modifiers);
        EXPECT_EQ(top<ui::chart_screen>(), &screen) << key;
    }
    press(WXK_DOWN);
    EXPECT_EQ(screen.countries().current_row(), 1) << "arrows move through the countries";
    // Back to the first country, since the feed served above is for that one and "Add." uses the
    // current row.
    press(WXK_UP);
    // Two Tabs lead from the countries to the button, so a control added or moved between them
    // changes what Space presses.
    press(WXK_TAB);
    press(WXK_TAB);
    press(WXK_SPACE);  // "Add."
    ASSERT_TRUE(subscribed());
    EXPECT_TRUE(state.feeds.contains(feeds.url("/api/v2/af/podcasts/top/10/podcasts.rss")));
    EXPECT_EQ(top<ui::chart_screen>(), &screen);
    EXPECT_TRUE(screen.countries().HasFocus());
}

// The pick list for real: Down and Enter tick the second category, Escape closes the
// list, and the query still runs with what was ticked.
TEST_F(DiscoveryKeys, CategoryPickListTicksWithEnterAndKeepsTicksOnEscape) {
    directory.answers("/episodes/random", R"({"episodes":[{"feedTitle":"Show","feedId":1}]})");
    open_still();
    auto& screen = run<ui::directory_search_screen>(ui::main_command::directory_search);
    std::vector<std::string> ticked_rows;
    // search_categories() does not return until the pick list is closed, so the keys have to come
    // from a timer that fires while the list is up.
    wxTimer keys;
    keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ui::category_picker* picker = nullptr;
        // The test has no pointer to the picker, which the screen makes itself, so it is looked
        // for among the open top-level windows.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* p = dynamic_cast<ui::category_picker*>(w)) picker = p;
        if (!picker) return;
        picker->list().SetFocus();
        point_at(&picker->list());
        pump_for(100);
        press(WXK_DOWN);
        press(WXK_RETURN);
        // Read before Escape, which closes the pick list.
        ticked_rows = {picker->list().row_text(0).utf8_string(), picker->list().row_text(1).utf8_string()};
        press(WXK_ESCAPE);
    });
    keys.StartOnce(400);
    screen.search_categories();
    ASSERT_TRUE(answered());
    EXPECT_EQ(ticked_rows, (std::vector<std::string>{"Unchecked: After-Shows", "Checked: Alternative"}));
    ASSERT_FALSE(directory.calls().empty());
    // The second row sends 31 and not 1 or 2: what goes out is the category's own number, not its
    // place in the sorted list.
    EXPECT_EQ(directory.calls().back().fields, (form{{"lang", "en"}, {"max", "20"}, {"cat", "31"}}));
    EXPECT_EQ(rows(screen.results()), std::vector<std::string>{"Show"});
}

// A screen reader that runs behind presents the list's focus against the busy screen's
// gauge it presented while the search waited, and says the screen and the results'
// heading with the first row only while that gauge is still there to compare with.
TEST_F(DiscoveryKeys, FoundResultsAreHeardUnderTheirHeading) {
    // Both search screens go through the same steps. They differ in the key that opens them, the
    // server that answers, and the key that starts the search: Alt+G in one, Enter in the other.
    // The text to be heard is the screen, the heading and the first row in that order, so "Bat
    // Facts" is not part of it.
    const struct {
        const char* what;
        int open_key, open_modifiers;
        LoopbackServer& server;
        const char* path;
        const char* answer;
        const char* term;
        int search_key, search_modifiers;
        const char* heard;
    } cases[] = {
        {"directory search", 'S', wxMOD_ALT, directory.server, "/api/1.0/search/byterm",
         R"({"feeds":[{"title":"Bat Talk","author":"Bea","url":"https://example.org/t"},{"title":"Bat Facts"}]})", "bat",
         'G', wxMOD_ALT, "context|Search for a podcast in the podcast index.|2 results for bat|Bat Talk by Bea\n"},
        {"feed search", 'D', wxMOD_CONTROL, search.server, "/v3/search/feeds/",
         R"({"results":[{"id":"feed/https://example.org/p","title":"Town Paper"}]})", "town", WXK_RETURN, wxMOD_NONE,
         "context|Search for a feed on feedly.com|1 results for town|Town Paper\n"},
    };
    open_still();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes what the previous round left open, so that the shortcut is pressed on the main
        // screen.
        frame->screens().close_to_bottom();
        // The answer waits until the screen reader has been left on the busy screen.
        answer_gate results;
        // The answer is captured by value because the server calls the handler later, outside this
        // statement.
        c.server.handle(c.path, [wait = results.waiter(), answer = std::string(c.answer)](const httplib::Request&,
                                                                                         httplib::Response& res) {
            wait();
            res.set_content(answer, "application/json");
        });
        focus(&tree());
        press(c.open_key, c.open_modifiers);
        // Asks the top screen for its first control, which spares the loop from knowing which of
        // the two screens is open.
        type(frame->screens().top()->first_focus(), c.term);
        press(c.search_key, c.search_modifiers);
        // The busy screen's gauge has the focus, whatever the load: that is what the listener starts from.
        ASSERT_TRUE(pump_until(
            [&] {
                auto* busy = top<ui::busy_screen>();
                wxWindow* focused = wxWindow::FindFocus();
                return busy && !c.server.requests().empty() && focused && busy->panel()->IsDescendant(focused);
            },
            5000));
        pump_for(100);
        const std::string heard = accessibility_events_during(
            [&] {
                // The gate opens inside the recording, so the move from the gauge to the results
                // is part of what is heard.
                results.open();
                answered();
            },
            std::chrono::seconds(2));
        // Searched for as a part of the recording, since other events may come before or after it.
        EXPECT_NE(heard.find(c.heard), std::string::npos) << heard;
    }
}

}  // namespace
