// The podcast directory's search screen and what its results lead to, driven through
// its handlers against stand-ins on loopback.
#include "discovery_fixture.h"

#include "ui/screens/discovery/category_picker.h"
#include "ui/screens/discovery/directory_search_screen.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"

using namespace quillet;
using namespace quillet::testing;
using ui::directory_search_screen;
using action = ui::directory_search_screen::result_action;
using shown = dialog_answers::shown;

namespace {

// Tests here script the directory server's answers, open the window with open_still() and then the
// screen with open_search(). search_for() fills the entry and passes the search to query(), which
// starts it and pumps until the busy screen has gone; act() does the same for an action on one
// result row. These helpers return the boxes shown meanwhile, so an empty vector means that the
// user was told nothing. What follows is compared with the rows, the heading, the focus, the
// shared state and the requests the server recorded.
class DirectorySearch : public DiscoveryTest {
protected:
    directory_search_screen& open_search() { return run<directory_search_screen>(ui::main_command::directory_search); }

    // Runs a query; the boxes it showed once its answer is in.
    std::vector<shown> query(const std::function<void()>& start) {
        // Has to exist before the search starts, because a box can come up inside the call itself,
        // as for a missing key, and not just when the answer arrives.
        dialog_answers answers;
        start();
        EXPECT_TRUE(answered());
        return answers.seen;
    }
    std::vector<shown> search_for(directory_search_screen& screen, const std::string& typed) {
        screen.entry().SetValue(wxString::FromUTF8(typed));
        return query([&] { screen.search_by_term(); });
    }
    // Runs an action on a row and returns the boxes it showed. The wait covers the busy screen
    // alone: a subscription may still be on its progress screen afterwards, so a test that expects
    // one to succeed calls subscribed() next.
    std::vector<shown> act(directory_search_screen& screen, int row, action what) {
        screen.results().focus_row(row);
        dialog_answers answers;
        screen.act_on_current_row(what);
        pump_until([&] { return !top<ui::busy_screen>(); }, 20000);
        return answers.seen;
    }
    std::string two_shows() {
        // The addresses are joined in at run time because they point at the loopback feed server.
        // The first show has an author and a description and the second has neither, so one answer
        // covers both forms of a row.
        return R"({"feeds":[{"id":1,"title":"Batman University","author":"Tony","url":")" + feeds.url("/batman") +
               R"(","description":"<p>All about <b>Batman</b></p>"},{"id":2,"title":"Bats","url":")" +
               feeds.url("/bats") + R"("}]})";
    }
};

TEST_F(DirectorySearch, TermSearchFillsTheResults) {
    directory.answers("/search/byterm", two_shows());
    open_still();
    auto& screen = open_search();
    // The screen takes the window's menu bar away while it is open; back() has to restore the same
    // bar, as the end of the test checks.
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(has_focus(screen.entry()));
    EXPECT_EQ(heading(screen.results()), "Results.");

    EXPECT_EQ(search_for(screen, "  bat  "), std::vector<shown>{});
    ASSERT_EQ(directory.calls().size(), 1u);
    EXPECT_EQ(directory.calls()[0].fields, (form{{"q", "bat"}, {"similar", "1"}})) << "sent without the blanks";
    // The heading is made from the trimmed term too, so "  bat  " is announced as "bat".
    EXPECT_EQ(heading(screen.results()), "2 results for bat");
    // The list's name has to change together with its column heading; updating one without the
    // other fails here.
    EXPECT_EQ(screen.results().GetName(), "2 results for bat");
    // " by " and the author are added only where the directory gave an author, so the second row
    // is the bare title.
    EXPECT_EQ(rows(screen.results()), (std::vector<std::string>{"Batman University by Tony", "Bats"}));
    EXPECT_EQ(screen.results().current_row(), 0);
    EXPECT_TRUE(has_focus(screen.results()));
    // The results are kept in the shared state and not just in the screen, which lets a reopened
    // screen list them again.
    EXPECT_EQ(state.search_results.directory.size(), 2u);
    EXPECT_EQ(directory.refused(), 0);

    // Enter in the entry searches the same way.
    screen.entry().SetValue("bats");
    dialog_answers answers;
    // A hand-made event tests the binding without depending on keyboard focus. ProcessWindowEvent
    // lets a command event travel up to the parents, so it does not matter which window handles
    // it.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, screen.entry().GetId());
    enter.SetEventObject(&screen.entry());
    screen.entry().ProcessWindowEvent(enter);
    EXPECT_TRUE(answered());
    EXPECT_EQ(directory.calls().back().fields, (form{{"q", "bats"}, {"similar", "1"}}));

    screen.back();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
}

TEST_F(DirectorySearch, ShortTermsAreRefusedWithoutARequest) {
    open_still();
    auto& screen = open_search();
    // The length is counted after trimming: "  ab  " is six characters as typed but two as
    // searched, and the blanks alone come down to nothing.
    for (const char* typed : {"  ab  ", "", "   "}) {
        screen.entry().SetValue(typed);
        dialog_answers answers;
        // Called directly, without query(), because the refusal comes up during the call and there
        // is no answer to wait for.
        screen.search_by_term();
        EXPECT_EQ(answers.seen, (std::vector<shown>{{"Error!", "Searches must be 3 or more characters."}})) << typed;
        EXPECT_EQ(top<directory_search_screen>(), &screen);
        EXPECT_TRUE(has_focus(screen.entry()));
    }
    EXPECT_TRUE(directory.server.requests().empty());
}

TEST_F(DirectorySearch, TrendingRandomAndCategoryQueries) {
    directory.answers("/podcasts/trending",
                      R"({"feeds":[{"title":"Hot","author":"Ann","url":"https://example.org/hot"},{"title":"Cold"}]})");
    // Random answers hold episodes instead of feeds, so a row takes its text from feedTitle.
    directory.answers("/episodes/random", R"({"episodes":[{"feedTitle":"Show A","feedId":10},
        {"feedTitle":"Show B","feedId":20},{"feedTitle":"Show A","feedId":10}]})");
    open_still();
    auto& screen = open_search();

    EXPECT_TRUE(query([&] { screen.search_trending(); }).empty());
    EXPECT_EQ(heading(screen.results()), "2 results for trending");
    EXPECT_EQ(rows(screen.results()), (std::vector<std::string>{"Hot by Ann", "Cold"}));

    EXPECT_TRUE(query([&] { screen.search_random(); }).empty());
    EXPECT_EQ(heading(screen.results()), "3 results for random");
    // Rows follow the episodes one for one: Show A came twice, so it is listed twice and counted
    // twice in the 3.
    EXPECT_EQ(rows(screen.results()), (std::vector<std::string>{"Show A", "Show B", "Show A"}));
    EXPECT_EQ(directory.calls().back().fields, (form{{"lang", "en"}, {"max", "20"}}));

    // Ticking Arts and Books, then Arts again, and closing the pick list however.
    std::vector<std::string> picker_rows;
    // query() would make its own dialog_answers, and this one needs the hook below, so the search
    // is started and awaited by hand.
    dialog_answers answers;
    // The pick list is closed with Cancel, yet the query below still goes out: cancelling does not
    // discard the ticks.
    answers.answer = wxID_CANCEL;
    answers.on_dialog = [&](wxDialog* dialog) {
        auto* picker = dynamic_cast<ui::category_picker*>(dialog);
        // A failed ASSERT leaves just this lambda, not the test. It works here because the lambda
        // returns nothing.
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->GetTitle(), "Categories.");
        EXPECT_EQ(heading(picker->list()), "What categories would you like to search for?");
        EXPECT_EQ(picker->list().row_count(), 112);
        EXPECT_EQ(picker->list().row_text(0), "Unchecked: After-Shows") << "sorted by name";
        EXPECT_EQ(picker->list().current_row(), 0);
        // A row's text begins with its state, so both forms are tried; comparing the whole text
        // keeps a longer name from matching. Gives -1 if there is no such category.
        const auto row_of = [&](const std::string& name) {
            for (int i = 0; i < picker->list().row_count(); ++i)
                if (picker->list().row_text(i) == "Unchecked: " + name || picker->list().row_text(i) == "Checked: " + name)
                    return i;
            return -1;
        };
        // Arts is toggled twice and ends unticked, which leaves Books and Society.
        for (const char* name : {"Arts", "Books", "Arts", "Society"}) picker->toggle(row_of(name));
        // The texts are copied out here because the picker is at hand only while its dialog is up.
        picker_rows = {picker->list().row_text(row_of("Arts")).utf8_string(),
                       picker->list().row_text(row_of("Books")).utf8_string()};
    };
    screen.search_categories();
    EXPECT_TRUE(answered());
    EXPECT_EQ(picker_rows, (std::vector<std::string>{"Unchecked: Arts", "Checked: Books"}));
    // Two categories are still ticked, so cat holds two numbers joined by a comma; Arts adds none.
    EXPECT_EQ(directory.calls().back().fields, (form{{"lang", "en"}, {"max", "20"}, {"cat", "2,77"}}));
    // Categories are asked for at the same path as random shows, so the same three episodes come
    // back and it is the cat field and the heading that differ.
    EXPECT_EQ(heading(screen.results()), "3 results for categories");

    // Nothing ticked: no request and no box beyond the pick list.
    const std::size_t calls = directory.calls().size();
    // Without the hook the pick list closes untouched. No request may follow, which also shows
    // that Books and Society were not carried over from the first time.
    answers.on_dialog = nullptr;
    answers.seen.clear();
    screen.search_categories();
    EXPECT_EQ(answers.seen.size(), 1u) << "the pick list alone";
    EXPECT_EQ(directory.calls().size(), calls);
    EXPECT_FALSE(top<ui::busy_screen>());
}

TEST_F(DirectorySearch, FailedAndEmptyAnswersLeaveTheEarlierResults) {
    directory.answers("/search/byterm", two_shows());
    open_still();
    auto& screen = open_search();
    search_for(screen, "bat");
    const auto before = rows(screen.results());

    // Each case fails at a different stage: the first has a usable list but a bad status, the
    // second cannot be parsed, and the third parses but has no feeds in it.
    const struct {
        const char* what;
        std::string body;
        int status;
    } failures[] = {
        {"error status", R"({"feeds":[{"title":"X"}]})", 500},
        {"invalid JSON", "{", 200},
        {"no list", R"({"count":0})", 200},
    };
    for (const auto& f : failures) {
        directory.answers("/search/byterm", f.body, f.status);
        // The successful search left the focus on the results. Moving it to the entry first shows
        // that a failure returns it there instead of jumping to the list.
        screen.entry().SetFocus();
        EXPECT_EQ(search_for(screen, "other"), std::vector<shown>{}) << f.what;
        EXPECT_EQ(rows(screen.results()), before) << f.what;
        // Still "bat" although "other" was searched for: the heading changes only together with
        // the rows.
        EXPECT_EQ(heading(screen.results()), "2 results for bat") << f.what;
        EXPECT_EQ(state.search_results.directory.size(), 2u) << f.what;
        EXPECT_TRUE(has_focus(screen.entry())) << f.what;
    }

    directory.answers("/search/byterm", R"({"feeds":[]})");
    // An empty list is a valid answer, not a failure, so unlike the cases above it gets a box,
    // with the term trimmed.
    EXPECT_EQ(search_for(screen, " nothing "), (std::vector<shown>{{"No Results.", "No results found for nothing."}}));
    EXPECT_EQ(rows(screen.results()), before);
    EXPECT_TRUE(has_focus(screen.entry()));
    // The rows stay with no result behind them: nothing happens, the description warns.
    feeds.serve("/bats", rss_named("Bats"));
    // Row 1 is still in the list, but there is no result at that position any more, so an action
    // cannot take the list's row count as its limit.
    EXPECT_TRUE(act(screen, 1, action::subscribe).empty());
    EXPECT_TRUE(act(screen, 1, action::information).empty());
    EXPECT_EQ(act(screen, 1, action::description),
              (std::vector<shown>{{"Warning.", "Unable to retrieve feed description."}}));
    EXPECT_EQ(top<directory_search_screen>(), &screen);
    EXPECT_FALSE(state.feeds.contains(feeds.url("/bats")));
}

TEST_F(DirectorySearch, WithoutAKeyTheUserIsToldHowToSetIt) {
    // The secret stays set: a missing key is enough to stop a search.
    set_directory_key(std::nullopt, DirectoryServer::kSecret);
    open_still();
    auto& screen = open_search();
    for (const auto& start : std::vector<std::function<void()>>{[&] { screen.search_trending(); },
                                                                [&] { screen.search_categories(); }}) {
        dialog_answers answers;
        start();
        // For categories too the one box is about the key, so the key is checked before the pick
        // list opens.
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].caption, "Podcast index key needed.");
        EXPECT_NE(answers.seen[0].message.find("read-me"), std::string::npos);
        EXPECT_FALSE(top<ui::busy_screen>());
    }
    EXPECT_TRUE(directory.server.requests().empty());
}

TEST_F(DirectorySearch, ReopenedScreenListsTheTitlesUnderResults) {
    directory.answers("/search/byterm", two_shows());
    open_still();
    search_for(open_search(), "bat");
    top<directory_search_screen>()->back();
    auto& again = open_search();
    EXPECT_EQ(heading(again.results()), "Results.");
    // Rebuilt from the stored results with titles alone: the row that read "Batman University by
    // Tony" after the search has lost its author.
    EXPECT_EQ(rows(again.results()), (std::vector<std::string>{"Batman University", "Bats"}));
}

TEST_F(DirectorySearch, RandomResultIsLookedUpOnceThenActedOn) {
    // Both rows have the same title but different ids, so the look-up shows whether the row's
    // position or its text picked the result.
    directory.answers("/episodes/random", R"({"episodes":[{"feedTitle":"Show A","feedId":10},{"feedTitle":"Show A","feedId":11}]})");
    directory.answers("/podcasts/byfeedid", R"({"feed":{"id":11,"title":"Show A","url":")" + feeds.url("/a11") +
                                                R"(","description":"<p>The <b>second</b> one</p>"}})");
    feeds.serve("/a11", rss_named("Show A"));
    open_still();
    auto& screen = open_search();
    query([&] { screen.search_random(); });

    // A random result has neither address nor description, so this first action has to fetch the
    // feed by its id.
    EXPECT_TRUE(act(screen, 1, action::description).empty());
    auto* description = top<ui::description_screen>();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->text_field().GetValue().utf8_string(), "The second one");
    std::vector<std::string> labels;
    // Leaves out the text field, whose name is checked separately, so that what remains is the
    // caption and the button.
    for (wxWindow* child : description->panel()->GetChildren())
        if (!dynamic_cast<wxTextCtrl*>(child)) labels.push_back(child->GetLabel().utf8_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"Feed Description.", "Close."}));
    EXPECT_EQ(description->text_field().GetName(), "Feed Description.");
    EXPECT_EQ(directory.calls().back().fields, (form{{"id", "11"}}));
    description->close();
    EXPECT_EQ(top<directory_search_screen>(), &screen);
    EXPECT_EQ(rows(screen.results()), (std::vector<std::string>{"Show A", "Show A"})) << "the row keeps its text";

    // The look-up's answer is kept with the result, so subscribing to the same row must not raise
    // this count.
    const std::size_t calls = directory.calls().size();
    EXPECT_TRUE(act(screen, 1, action::subscribe).empty());
    ASSERT_TRUE(subscribed());
    EXPECT_EQ(directory.calls().size(), calls) << "no second look-up";
    EXPECT_TRUE(state.feeds.contains(feeds.url("/a11")));
    EXPECT_EQ(top<directory_search_screen>(), &screen);
    EXPECT_TRUE(has_focus(screen.results()));
    EXPECT_EQ(screen.results().current_row(), 1);
}

TEST_F(DirectorySearch, InformationShowsTheFetchedFeed) {
    directory.answers("/search/byterm", two_shows());
    // An empty author has no row: "author: " alone would tell the listener nothing.
    feeds.serve("/batman", R"(<?xml version="1.0"?><rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd">)"
                           R"(<channel><title>Batman University</title><itunes:author></itunes:author>)"
                           R"(<item><title>First</title></item></channel></rss>)");
    open_still();
    auto& screen = open_search();
    search_for(screen, "bat");
    EXPECT_TRUE(act(screen, 0, action::information).empty());
    auto* info = top<ui::feed_info_screen>();
    ASSERT_TRUE(info);
    const auto shown_rows = rows(info->rows());
    EXPECT_NE(std::find(shown_rows.begin(), shown_rows.end(), "title: Batman University"), shown_rows.end());
    // The directory named Tony as the author while the feed's own author is empty. No author row
    // at all means that the directory's value was not put in its place.
    for (const auto& row : shown_rows) EXPECT_FALSE(row.starts_with("author:")) << row;
    info->close();
    EXPECT_EQ(top<directory_search_screen>(), &screen);
    EXPECT_TRUE(has_focus(screen.results()));
}

TEST_F(DirectorySearch, DescriptionFallsBackToTheSummaryElseWarns) {
    directory.answers("/search/byterm", R"({"feeds":[
        {"title":"Summary only","url":"https://example.org/1","summary":"A summary"},
        {"title":"Empty","url":"https://example.org/2","description":""},
        {"title":"Nothing","url":"https://example.org/3"},
        {"title":"Unknown","id":99},
        {"title":"Markup","url":"https://example.org/5","description":"<p>Strong &amp; dark</p>"}]})");
    directory.answers("/podcasts/byfeedid", "{}", 404);
    open_still();
    auto& screen = open_search();
    search_for(screen, "abc");
    // No text means that a warning is expected and no screen. Row 1 has a description that is
    // present but empty, so the screen opens with nothing in it; row 2 has neither field, and row
    // 3 has just an id, whose look-up ends in the 404 above. Row 4 loses its tags and has &amp;
    // decoded.
    const struct {
        int row;
        std::vector<shown> boxes;
        std::optional<std::string> text;
    } cases[] = {
        {0, {}, "A summary"},
        {1, {}, ""},
        {2, {{"Warning.", "Unable to retrieve feed description."}}, std::nullopt},
        {3, {{"Warning.", "Unable to retrieve feed description."}}, std::nullopt},
        {4, {}, "Strong & dark"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(act(screen, c.row, action::description), c.boxes) << c.row;
        auto* description = top<ui::description_screen>();
        EXPECT_EQ(description != nullptr, c.text.has_value()) << c.row;
        if (description) {
            EXPECT_EQ(description->text_field().GetValue().utf8_string(), *c.text);
            // Has to be closed before the next row, or top() would find this screen for a row that
            // should open none.
            description->close();
        }
    }
    // A failed look-up: information and subscribing end without a word.
    EXPECT_TRUE(act(screen, 3, action::subscribe).empty());
    EXPECT_TRUE(act(screen, 3, action::information).empty());
    EXPECT_EQ(top<directory_search_screen>(), &screen);
}

TEST_F(DirectorySearch, AddressesTheProgramWouldNotFetchAreRefused) {
    // The raw string needs its own delimiter because the script address contains a bracket
    // followed by a quote, which would end a plain one.
    directory.answers("/search/byterm", R"j({"feeds":[{"title":"Passwords","url":"file:///etc/passwd"},
        {"title":"Script","url":"javascript:alert(1)"}]})j");
    open_still();
    auto& screen = open_search();
    search_for(screen, "abc");
    for (int row : {0, 1})
        for (action what : {action::subscribe, action::information}) {
            // The refusal is a box shown by the time act() returns, and both actions have to give
            // it, since information fetches the address just as subscribing does.
            const auto boxes = act(screen, row, what);
            ASSERT_EQ(boxes.size(), 1u) << row;
            EXPECT_EQ(boxes[0].caption, "Warning.");
            EXPECT_EQ(top<directory_search_screen>(), &screen);
        }
    EXPECT_EQ(state.feeds.size(), 0u);
    EXPECT_EQ(state.workers.running(), 0);
}

TEST_F(DirectorySearch, AWaitingSearchCanBeGivenUp) {
    directory.server.stall("/api/1.0/podcasts/trending");
    open_still();
    auto& screen = open_search();
    screen.entry().SetFocus();
    // Not run through query(), which would pump until the busy screen had gone, and here it has to
    // stay.
    screen.search_trending();
    auto* busy = top<ui::busy_screen>();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->gauge().GetName(), wxString::FromUTF8("Searching\u2026"));
    EXPECT_TRUE(has_focus(busy->gauge()));
    // Waits until the request has reached the server, so that cancel() has to break off one that
    // is under way.
    ASSERT_TRUE(pump_until([&] { return !directory.server.requests().empty(); }, 5000));
    ASSERT_EQ(top<ui::busy_screen>(), busy) << "still waiting";
    busy->cancel();
    EXPECT_EQ(top<directory_search_screen>(), &screen);
    EXPECT_TRUE(has_focus(screen.entry()));
    // The stalled server sends no answer to end the request, so the worker can finish in time only
    // if cancelling reaches it.
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(3))) << "the request stops with the screen";
    EXPECT_EQ(heading(screen.results()), "Results.");
}

TEST_F(DirectorySearch, ScreenReaderSeesEveryControlNamed) {
    // Window tests share the display, and the accessibility check is given a window title to look
    // for. The process id is set before the window opens, and the title is read back afterwards.
    state.run.version = "directory-" + std::to_string(getpid());
    open_still();
    const std::string title = frame->GetTitle().utf8_string();
    open_search();
    pump_for(200);
    EXPECT_TRUE(unnamed_focusable_controls(title).empty()) << "search screen";

    ui::category_picker picker(frame.get(), {{1, "Arts"}, {2, "Books"}});
    const std::string picker_title = "categories-" + std::to_string(getpid());
    picker.SetTitle(picker_title);
    // Show() instead of ShowModal(), so that the test keeps running while the picker is on the
    // display.
    picker.Show();
    pump_for(300);
    EXPECT_TRUE(unnamed_focusable_controls(picker_title).empty()) << "category picker";
    picker.Hide();
}

}  // namespace
