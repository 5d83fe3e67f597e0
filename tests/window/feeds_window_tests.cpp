// The main screen's commands and the per-feed screens, driven through their handlers.
#include "window_fixture.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

// The handlers are called directly with events made up here, so neither the keyboard focus nor the
// shortcut tables decide whether a command runs. Which key leads to which command is not covered
// by these tests.
class FeedScreens : public WindowTest {
protected:
    std::string selected() const { return feed_tree::key_of(frame->feeds->GetSelection()); }
    // Reads the feed's file back from disk, so a check on it proves that the change was saved and
    // not just made in the table.
    static ordered_json stored(const feed_record& r) {
        return ordered_json::parse(wxf::read_whole_file(wxf::feed_folder(r) / "url.dat"));
    }
    // Message boxes are answered and recorded while fn runs, and the list comes back in the order
    // they appeared. An empty result means that the command stayed silent.
    template <class Fn>
    std::vector<dialog_answers::shown> run(Fn&& fn) {
        dialog_answers answers;
        fn();
        return answers.seen;
    }
    // Calls the handler through its member pointer with an empty event, so a handler run this way
    // cannot rely on an identifier or a sender.
    void command(Mywin::command cmd) {
        wxCommandEvent event;
        (frame.get()->*cmd)(event);
    }
    // The event goes straight to the control's handlers and works without focus, but it bypasses
    // the accelerator table. It carries a key code and no modifiers, so it suits plain keys such
    // as Escape.
    static void focus_key(wxWindow* w, int code) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(key);
    }
};

using shown = dialog_answers::shown;

TEST_F(FeedScreens, FavoriteAndUnfavoriteMoveTheChosenFeedAndSaveIt) {
    g.feeds.put(parsed("k1", "Daily", "rss"));
    g.feeds.put(parsed("k2", "Daily", "podcast"));  // same name: the command keeps to the selected one
    open();
    select("k2");
    EXPECT_TRUE(run([&] { command(&Mywin::favorite); }).empty());
    EXPECT_EQ(g.feeds.get("k2")->type, "favorite");
    EXPECT_EQ(g.feeds.get("k1")->type, "rss");
    // The table and the file are checked separately, because the command has to change both.
    EXPECT_EQ(stored(*g.feeds.get("k2"))["type"], "favorite");
    EXPECT_EQ(selected(), "k2") << "the redrawn tree keeps the feed selected";
    EXPECT_NE(std::find(tree_lines().begin(), tree_lines().end(), "  favorite"), tree_lines().end());

    EXPECT_EQ(run([&] { command(&Mywin::favorite); }),
              (std::vector<shown>{{"Error.", "That feed is already marked as a favorite!"}}));
    // Back to what the parse says, not to the category it had before.
    EXPECT_TRUE(run([&] { command(&Mywin::unfavorite); }).empty());
    // k2 began as "podcast" and still ends as "rss": the earlier category is not remembered
    // anywhere the command looks.
    EXPECT_EQ(g.feeds.get("k2")->type, "rss");
    EXPECT_EQ(stored(*g.feeds.get("k2"))["type"], "rss");
    EXPECT_EQ(run([&] { command(&Mywin::unfavorite); }),
              (std::vector<shown>{{"Error.", "That feed is already marked as not being a favorite!"}}));
}

TEST_F(FeedScreens, FavoriteCommandsLeaveCategoriesAndUnloadedFeedsAlone) {
    g.feeds.put(parsed("k1", "Daily", "rss"));
    // The last argument leaves the record without a parse. Unfavorite takes the new type from the
    // parse, so here it has nothing to go by and must leave the feed as it is.
    auto unloaded = record("k2", "Unloaded", "favorite", false);
    g.feeds.put(unloaded);
    open();
    // The root and an ordinary category both count as a selection without a feed. The commands
    // then do nothing and show no box, unlike the case of no selection at the end, which gets an
    // error.
    for (const char* category : {"Categories.", "rss"}) {
        select_category(category);
        EXPECT_TRUE(run([&] {
                        command(&Mywin::favorite);
                        command(&Mywin::unfavorite);
                    }).empty())
            << category;
        EXPECT_EQ(g.feeds.get("k1")->type, "rss") << category;
    }
    select("k2");
    EXPECT_TRUE(run([&] { command(&Mywin::unfavorite); }).empty());
    EXPECT_EQ(g.feeds.get("k2")->type, "favorite");
    EXPECT_FALSE(fs::exists(wxf::feed_folder(unloaded) / "url.dat")) << "nothing saved";
    frame->feeds->UnselectAll();
    EXPECT_EQ(run([&] { command(&Mywin::favorite); }), (std::vector<shown>{{"Error.", "Select a feed first."}}));
}

TEST_F(FeedScreens, RefreshMakesEveryUnblockedFeedDue) {
    g.feeds.put(record("k1", "Open", "rss"));
    auto blocked = record("k2", "Blocked", "rss");
    blocked.noupdate = true;
    // Refresh makes a feed due by setting last_check to 0. Any value but 0 would show whether the
    // blocked feed was touched.
    blocked.last_check = 4e9;
    g.feeds.put(blocked);
    open();
    frame->time_timer->Stop();  // the heartbeat would start the check
    command(&Mywin::do_refresh);
    EXPECT_EQ(g.feeds.get("k1")->last_check, 0);
    EXPECT_EQ(g.feeds.get("k2")->last_check, 4e9);
}

TEST_F(FeedScreens, JumpGoesToTheNextUnseenFeedBelowTheSelection) {
    auto unseen = [](feed_record r) {
        r.unseen = true;
        return r;
    };
    // The unseen feeds are a1 and a3 in alpha and c1 in gamma; beta and delta have none.
    g.feeds.put(unseen(record("a1", "A1", "alpha")));
    g.feeds.put(record("a2", "A2", "alpha"));
    g.feeds.put(unseen(record("a3", "A3", "alpha")));
    g.feeds.put(record("b1", "B1", "beta"));
    g.feeds.put(unseen(record("c1", "C1", "gamma")));
    g.feeds.put(record("d1", "D1", "delta"));
    open();
    // From a feed the search covers the rest of its own category: a1 leads to a3, but a3 does not
    // lead on to c1. From a category it looks past that category's own feeds, so beta leads to c1,
    // while gamma stays selected although its own c1 is unseen. From the root everything counts,
    // and a1 is first.
    const struct {
        const char* what;
        std::function<void()> select_it;
        std::string expected;  // the key selected afterwards; "" for the unchanged category
    } cases[] = {
        {"feed: the next one in its category, even when itself unseen", [&] { select("a1"); }, "a3"},
        {"feed between", [&] { select("a2"); }, "a3"},
        {"last unseen in its category: no move to another", [&] { select("a3"); }, "a3"},
        {"feed with only others above", [&] { select("d1"); }, "d1"},
        {"category: the first below it", [&] { select_category("beta"); }, "c1"},
        {"last category", [&] { select_category("gamma"); }, ""},
        {"root: the first in the whole tree", [&] { select_category("Categories."); }, "a1"},
    };
    for (const auto& c : cases) {
        c.select_it();
        const wxDataViewItem before = frame->feeds->GetSelection();
        command(&Mywin::jumptounseen);
        // A category has no feed key to compare, so an unchanged selection is checked by the tree
        // item itself.
        if (c.expected.empty()) EXPECT_EQ(frame->feeds->GetSelection(), before) << c.what;
        else EXPECT_EQ(selected(), c.expected) << c.what;
        // The current row, from which the arrow keys go on, must move together with the selection;
        // otherwise the next arrow key would start from the old place.
        EXPECT_EQ(frame->feeds->GetCurrentItem(), frame->feeds->GetSelection()) << c.what;
    }
    // With nothing selected there is no starting point, and the command selects nothing either.
    frame->feeds->UnselectAll();
    command(&Mywin::jumptounseen);
    EXPECT_FALSE(frame->feeds->GetSelection().IsOk());
}

TEST_F(FeedScreens, RecentRowOpensItsStoredFeedAndLooksUpNamesOnlyForAGoneKey) {
    g.feeds.put(record("k0", "", "rss"));  // an empty name occurs in every text
    g.feeds.put(record("k1", "Daily", "rss"));
    g.feeds.put(record("k2", "Daily News", "rss"));
    g.with_settings([](settings& s) {
        // The list is stored with the oldest entry first and shown with the newest on top. Row 0
        // is therefore the last element, the story with key k2.
        s.recentlist = {{"Nothing known: story", "gone2"}, {"Daily News: moved", "gone1"}, {"Daily News: Storm", "k2"}};
    });
    open();
    // Row 0 has a key that is in the table, so its text is not searched, although "Daily" occurs
    // in it. Row 1 has a gone key: "Daily" and "Daily News" both occur in the text, and k1 wins by
    // coming first. Row 2 matches no name, gets the warning and keeps its old key. The unnamed k0
    // must never be chosen.
    const struct {
        int row;
        std::string key_after;
        shown box;
    } cases[] = {
        {0, "k2", {"Not available.", "This function is not available yet."}},
        {1, "k1", {"Not available.", "This function is not available yet."}},  // first in table order
        {2, "gone2", {"Warning.", "This feed has been deleted and can no longer be accessed."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run([&] { frame->activate_recent(c.row); }), std::vector<shown>{c.box}) << c.row;
        const auto recent = g.setting(&settings::recentlist);
        // This turns a screen row into a list index: with three entries, row 0 is index 2 and row
        // 2 is index 0.
        EXPECT_EQ(recent[recent.size() - 1 - static_cast<std::size_t>(c.row)].feed_key, c.key_after) << c.row;
    }
    EXPECT_EQ(g.setting(&settings::recentlist)[2].feed_key, "k2") << "a stored key in the table is kept";
}

TEST_F(FeedScreens, LinkMenuOpensOrCopiesTheTextAfterTheLastBlank) {
    open();
    std::vector<std::string> opened;
    // Replacing the opener keeps a browser from starting and records what it would have been
    // given.
    frame->open_link = [&](const std::string& link) {
        opened.push_back(link);
        return true;
    };
    std::vector<std::vector<std::string>> menus;
    std::vector<int> ids;
    std::string pick;
    frame->popup = [&](wxMenu& menu) {
        std::vector<std::string> labels;
        ids.clear();
        for (const auto* item : menu.GetMenuItems()) {
            labels.push_back(item->GetItemLabelText().utf8_string());
            ids.push_back(item->GetId());
        }
        // The labels are noted first, then each entry whose label starts with the chosen words has
        // its command sent to the frame. This happens inside the popup call, as it would with a
        // real menu.
        menus.push_back(labels);
        for (const auto* item : menu.GetMenuItems())
            if (item->GetItemLabelText().utf8_string().rfind(pick, 0) == 0) {
                wxCommandEvent chosen(wxEVT_MENU, item->GetId());
                frame->ProcessWindowEvent(chosen);
            }
    };
    // The cut is made at the last blank, wherever it is. A link with a blank inside loses all but
    // its tail, "b", and a text that ends in a blank gives an empty link, which is still passed to
    // the opener.
    const struct {
        const char* text;
        const char* link;
    } cases[] = {
        {" http://example.org/a?b=1&c=2", "http://example.org/a?b=1&c=2"},
        {" http://example.org/a b", "b"},
        {" http://example.org/a ", ""},
    };
    std::vector<int> first_ids;
    for (const auto& c : cases) {
        opened.clear();
        pick = "Open link";
        frame->lc(c.text);
        EXPECT_EQ(opened, std::vector<std::string>{c.link}) << c.text;
        if (first_ids.empty()) first_ids = ids;
        EXPECT_EQ(ids, first_ids) << "the two identifiers are made once";
    }
    // In a menu label a single "&" marks a shortcut letter and is stripped from the text read
    // here. For "&c=2" to come out whole, the label has to be built with that sign doubled.
    EXPECT_EQ(menus[0], (std::vector<std::string>{"Open link in your browser. link= http://example.org/a?b=1&c=2",
                                                  "Copy link to clipboard. link= http://example.org/a?b=1&c=2"}));
}

TEST_F(FeedScreens, DescriptionViewShowsTheTextAndEachCodeGoesBackWhereItCameFrom) {
    g.feeds.put(parsed("k1", "Daily", "rss", {{"title", "Daily"}, {"language", "en"}}));
    open();
    select("k1");
    wxMenuBar* bar = frame->menub;

    // 1: the main screen.
    frame->htmllook("Photo: <img\nsrc='a.jpg'> end<br>", 1);
    ASSERT_TRUE(frame->htmlw);
    EXPECT_FALSE(frame->panel->IsShown());
    EXPECT_EQ(frame->fpanel, frame->htmlw);
    EXPECT_EQ(frame->html->GetValue(), "Photo: image(a.jpg) end");
    // The cursor must be at the start, or reading with the arrow keys would begin at the end of
    // the text.
    EXPECT_EQ(frame->html->GetInsertionPoint(), 0);
    EXPECT_FALSE(frame->html->IsEditable());
    EXPECT_TRUE(frame->html->IsMultiLine());
    EXPECT_EQ(frame->html->GetName(), "Information.");
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(frame->GetAcceleratorTable()->IsOk());
    focus_key(frame->html, 'X');
    EXPECT_TRUE(frame->htmlw) << "other keys are the text field's own";
    focus_key(frame->html, WXK_ESCAPE);
    EXPECT_FALSE(frame->htmlw);
    EXPECT_TRUE(frame->panel->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), bar);
    EXPECT_EQ(frame->fpanel, frame->panel);

    // 2: the item view, with its details pane focused.
    frame->panel->Hide();
    frame->panel2 = new wxPanel(frame);
    auto* details = new wxTextCtrl(frame->panel2, wxID_ANY, "details");
    frame->detes = details;
    frame->showpanel(frame->panel2);
    frame->htmllook("two", 2);
    EXPECT_FALSE(frame->panel2->IsShown());
    focus_key(frame->html, WXK_BACK);
    EXPECT_TRUE(frame->panel2->IsShown());
    EXPECT_EQ(wxWindow::FindFocus(), details);
    // Destroying the panel takes its text field along, so both pointers are cleared before the
    // next part uses the frame.
    frame->panel2->Destroy();
    frame->panel2 = nullptr;
    frame->detes = nullptr;

    // 3: the feed information screen; an ended view cannot be ended again.
    frame->feedinfo(*frame->load_feed("k1"), 1);
    frame->cc(0);
    ASSERT_TRUE(frame->htmlw);
    // The rows are sorted by name, so row 0 is "language" although the channel lists the title
    // first.
    EXPECT_EQ(frame->html->GetValue(), "language: en");
    EXPECT_FALSE(frame->panel3->IsShown());
    focus_key(frame->html, WXK_RETURN);
    EXPECT_FALSE(frame->htmlw);
    EXPECT_TRUE(frame->panel3->IsShown());
    EXPECT_TRUE(frame->results2->HasFocus());
    EXPECT_FALSE(frame->GetAcceleratorTable()->IsOk()) << "the view's keys are gone with it";
    // Both handlers run after the view has ended and must find nothing to do. Otherwise endhtml
    // would bring up the main screen while the information list is still open.
    command(&Mywin::endhtml3);
    command(&Mywin::endhtml);
    EXPECT_TRUE(frame->panel3->IsShown());
    EXPECT_FALSE(frame->panel->IsShown());
    command(&Mywin::endfeedinfo);
    EXPECT_TRUE(frame->panel->IsShown());
}

TEST_F(FeedScreens, FeedInfoListsSortedCleanedRowsAndClosesToTheMainScreen) {
    g.feeds.put(parsed("k1", "Daily", "rss",
                       {{"title", "Tom &amp; <b>Jerry</b>"}, {"language", "en"}, {"Zeta", 1}, {"explicit", false},
                        {"ttl", 2.0}, {"tags", {"a", "b"}}}));
    open();
    select("k1");
    frame->feedinfo(*frame->load_feed("k1"), 1);
    ASSERT_TRUE(frame->panel3);
    EXPECT_FALSE(frame->panel->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->dowhat, 1);
    std::vector<std::string> rows;
    for (int i = 0; i < frame->results2->GetItemCount(); ++i)
        rows.push_back(frame->results2->GetTextValue(static_cast<unsigned>(i), 0).utf8_string());
    // Capitals sort before small letters, which puts "Zeta" first. "explicit" is false and gets no
    // row. The title is cleaned on this screen: the entity and the bold tags go, and the blanks on
    // both sides of the entity remain.
    EXPECT_EQ(rows, (std::vector<std::string>{"Zeta: 1", "language: en", "tags: a, b, ", "title: Tom  Jerry",
                                              "ttl: 2.0"}));
    // The first row is selected from the start, so a keyboard user has a row to act on at once.
    EXPECT_EQ(frame->results2->GetSelectedRow(), 0);
    EXPECT_EQ(frame->results2->GetName(), "Feed Info.");
    command(&Mywin::endfeedinfo);
    EXPECT_FALSE(frame->panel3);
    EXPECT_TRUE(frame->panel->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), frame->menub);
    EXPECT_TRUE(frame->feeds->HasFocus());
    command(&Mywin::endfeedinfo);  // a second close finds nothing to do

    // A placeholder parse has no channel: an empty list that still closes.
    frame->feedinfo(*wxe::failed_feed(), 1);
    EXPECT_EQ(frame->results2->GetItemCount(), 0);
    command(&Mywin::endfeedinfo);
    EXPECT_TRUE(frame->panel->IsShown());
}

TEST_F(FeedScreens, FeedInfoFromASearchScreenGoesBackToIt) {
    open();
    // Both codes stand for a search screen in panel2 and must lead back to it, not to the main
    // screen.
    for (int code : {2, 3}) {
        frame->panel->Hide();
        frame->panel2 = new wxPanel(frame);
        auto* list = new listctrl(frame->panel2);
        list->InsertColumn(0, "Results.");
        frame->results = list;
        int keys_back = 0;
        // The frame calls this to put the search screen's shortcuts back in force. It has to
        // happen exactly once on the return, since the information screen had its own.
        frame->panel2_keys = [&] { ++keys_back; };
        frame->showpanel(frame->panel2);
        frame->feedinfo(*wxe::failed_feed(), code);
        EXPECT_FALSE(frame->panel2->IsShown()) << code;
        command(&Mywin::endfeedinfo);
        EXPECT_TRUE(frame->panel2->IsShown()) << code;
        EXPECT_FALSE(frame->panel->IsShown()) << code;
        EXPECT_EQ(keys_back, 1) << code;
        // Everything set up by hand is undone here, or the second code would start with the first
        // one's panel. The callback has to go as well, because it refers to keys_back, which ends
        // with this round. The main panel is shown again because the next round begins by hiding
        // it.
        frame->panel2->Destroy();
        frame->panel2 = nullptr;
        frame->results = nullptr;
        frame->panel2_keys = nullptr;
        frame->panel->Show();
    }
}

TEST_F(FeedScreens, ScreenReaderSeesTheViewsControlsNamed) {
    // The controls are looked up by window title below. The process id sets this run apart from
    // others on the same desktop, and it has to be in place before the window is opened.
    g.version = "feeds-" + std::to_string(getpid());
    g.feeds.put(parsed("k1", "Daily", "rss", {{"title", "Daily"}}));
    open();
    const std::string title = frame->GetTitle().utf8_string();
    // The order matters: cc(0) opens a row of the information list that the first entry has put on
    // the screen.
    const struct {
        const char* what;
        std::function<void()> show;
    } screens[] = {
        {"feed info", [&] { frame->feedinfo(*frame->load_feed("k1"), 1); }},
        {"description", [&] { frame->cc(0); }},
    };
    for (const auto& s : screens) {
        s.show();
        // The new controls need some event handling before they can be seen from outside, so the
        // check waits for it.
        pump_for(200);
        const auto unnamed = unnamed_focusable_controls(title);
        EXPECT_TRUE(unnamed.empty()) << s.what << ": " << ::testing::PrintToString(unnamed);
    }
}

}  // namespace
