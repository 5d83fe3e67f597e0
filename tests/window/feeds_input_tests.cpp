// The per-feed screens under real key presses and the real clipboard.
#include "window_fixture.h"

#include "platform/gui/desktop.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

// Presses go through the system's input rather than straight to a handler, so they reach whatever
// has the focus and pass the shortcut tables on the way. They arrive later than the call that
// sends them, which is why the helpers that use the simulator pump events before they return.
class FeedKeys : public WindowTest {
protected:
    // Without a window manager the keyboard follows the pointer: keep it over the control.
    void focus(wxWindow* w) {
        frame->Raise();
        w->SetFocus();
        const wxRect r = w->GetScreenRect();
        // Halfway across, but no more than 20 pixels down: a 30 pixel button is hit at 15, a 400
        // pixel tree at 20, close to its top edge.
        sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + std::min(r.GetHeight() / 2, 20));
        pump_for(100);
    }
    void press(int key, int modifiers = wxMOD_NONE) {
        sim.Char(key, modifiers);
        pump_for(150);
    }
    void select(const std::string& key) { frame->feeds->focus_item(frame->feeds->find_feed(key)); }
    // The record carries a finished parse with status 200 and no entries, so it counts as loaded.
    // The favorite commands and the information screen work from that parse.
    static feed_record parsed(const std::string& key, const std::string& name, const std::string& type) {
        auto r = record(key, name, type);
        parsed_feed f;
        f.status = 200;
        f.feed = ordered_json{{"title", name}, {"language", "en"}};
        f.entries = std::vector<ordered_json>{};
        r.feed = std::make_shared<const parsed_feed>(f);
        return r;
    }
    wxUIActionSimulator sim;
};

TEST_F(FeedKeys, MainKeysRunTheirCommands) {
    g.feeds.put(parsed("k1", "Daily", "rss"));
    // k2 is the one unseen feed, which makes it the target of the Ctrl+U jump below.
    auto later = parsed("k2", "Later", "rss");
    later.unseen = true;
    g.feeds.put(later);
    open();
    frame->time_timer->Stop();  // no check may start behind the test's back

    select("k1");
    focus(frame->feeds);
    press('1', wxMOD_ALT);
    EXPECT_EQ(g.feeds.get("k1")->type, "favorite");
    press('2', wxMOD_ALT);
    EXPECT_EQ(g.feeds.get("k1")->type, "rss");

    // Alt+2 must have moved k1 back to "rss" by now: a jump that starts on a feed stays inside its
    // category, and k2 is in "rss".
    select("k1");
    focus(frame->feeds);
    press('U', wxMOD_CONTROL);
    EXPECT_EQ(feed_tree::key_of(frame->feeds->GetSelection()), "k2");

    press('R', wxMOD_CONTROL);
    EXPECT_EQ(g.feeds.get("k1")->last_check, 0);

    // The feed goes into the table alone; the tree learns of it when F5 redraws it.
    g.feeds.put(parsed("k3", "Added", "podcast"));
    press(WXK_F5);
    EXPECT_TRUE(frame->feeds->find_feed("k3").IsOk());

    focus(frame->recentchanges);
    press('H', wxMOD_ALT);
    EXPECT_TRUE(frame->feeds->HasFocus());
}

TEST_F(FeedKeys, DescriptionViewKeysCloseItAndCtrlCCopiesTheWholeText) {
    open();
    const struct {
        const char* what;
        int key;
        int modifiers;
    } closers[] = {
        {"Escape", WXK_ESCAPE, wxMOD_NONE},
        {"Alt+B", 'B', wxMOD_ALT},
        {"Backspace", WXK_BACK, wxMOD_NONE},
        {"Enter", WXK_RETURN, wxMOD_NONE},
    };
    for (const auto& c : closers) {
        // The view is opened anew for each key because the previous one closed it. Code 1 makes
        // the main screen the place to return to.
        frame->htmllook("Some text", 1);
        focus(frame->html);
        press(c.key, c.modifiers);
        EXPECT_FALSE(frame->htmlw) << c.what;
        EXPECT_TRUE(frame->panel->IsShown()) << c.what;
        EXPECT_EQ(frame->GetMenuBar(), frame->menub) << c.what;
    }

    frame->htmllook("First line\nSecond line", 1);
    focus(frame->html);
    // With "First" selected, the text field's own copy would put just that word on the clipboard.
    // The view's shortcut has to win for the whole text to arrive.
    frame->html->SetSelection(0, 5);
    // A known old value, so that a key press that does nothing cannot pass on what an earlier copy
    // left behind.
    platform::set_clipboard_text("before");
    press('C', wxMOD_CONTROL);
    EXPECT_EQ(platform::clipboard_text(), "First line\nSecond line");
    EXPECT_TRUE(frame->htmlw) << "copying leaves the view open";
}

TEST_F(FeedKeys, FeedInfoKeysGoBackAndDoNothingAfterADescription) {
    g.feeds.put(parsed("k1", "Daily", "rss"));
    open();
    for (int key : {int(WXK_ESCAPE), int('B')}) {
        frame->feedinfo(*frame->load_feed("k1"), 1);
        focus(frame->results2);
        press(key, key == 'B' ? wxMOD_ALT : wxMOD_NONE);
        EXPECT_FALSE(frame->panel3) << key;
        EXPECT_TRUE(frame->panel->IsShown()) << key;
        EXPECT_EQ(frame->GetMenuBar(), frame->menub) << key;
    }

    frame->feedinfo(*frame->load_feed("k1"), 1);
    // This opens the first row in the description view on top of the list. Escape then brings the
    // list back, but the list's own shortcuts are no longer in force, so the keys pressed at the
    // end must leave panel3 open.
    frame->cc(0);
    focus(frame->html);
    press(WXK_ESCAPE);
    // These two stop the test on failure, since the lines after them use controls that belong to
    // panel3.
    ASSERT_FALSE(frame->htmlw);
    ASSERT_TRUE(frame->panel3);
    focus(frame->results2);
    for (int key : {int(WXK_ESCAPE), int('B')}) {
        press(key, key == 'B' ? wxMOD_ALT : wxMOD_NONE);
        EXPECT_TRUE(frame->panel3 && frame->panel3->IsShown()) << "the ended view's keys do nothing";
    }
}

TEST_F(FeedKeys, LinkMenuCopiesTheLink) {
    open();
    // The replaced popup stands in for the user: it shows no menu and sends the command of the
    // second entry, the copying one, to the frame while lc is still running. The blank at the
    // front of the text is not part of the link.
    frame->popup = [&](wxMenu& menu) {
        wxCommandEvent chosen(wxEVT_MENU, menu.GetMenuItems()[1]->GetId());
        frame->ProcessWindowEvent(chosen);
    };
    platform::set_clipboard_text("before");
    frame->lc(" https://example.org/episode?id=7&x=y");
    EXPECT_EQ(platform::clipboard_text(), "https://example.org/episode?id=7&x=y");
}

TEST_F(FeedKeys, TreeKeysOpenTheActionMenuAndTheDeleteScreen) {
    g.feeds.put(parsed("k1", "Daily", "rss"));
    open();
    frame->time_timer->Stop();
    int menus = 0;
    frame->popup = [&](wxMenu&) { ++menus; };
    const struct {
        const char* what;
        wxWindow* target;
        int key;
        int modifiers;
    } cases[] = {
        {"menu key on the tree", frame->feeds, WXK_MENU, wxMOD_NONE},
        {"Shift+F10 on the tree", frame->feeds, WXK_F10, wxMOD_SHIFT},
        {"Alt+A", frame->feeds, 'A', wxMOD_ALT},
        {"menu key on Actions", frame->actionbutton, WXK_MENU, wxMOD_NONE},
    };
    for (const auto& c : cases) {
        select("k1");
        focus(c.target);
        // Comparing with the count before each press demands exactly one menu per key. A key
        // handled both by the control and by the frame would raise the count by two.
        const int before = menus;
        press(c.key, c.modifiers);
        EXPECT_EQ(menus, before + 1) << c.what;
    }
    for (wxWindow* target : {static_cast<wxWindow*>(frame->feeds), static_cast<wxWindow*>(frame->actionbutton)}) {
        select("k1");
        focus(target);
        press(WXK_DELETE);
        ASSERT_TRUE(frame->panel2);
        // nn holds the key of the feed that the delete screen is about. The screen is then closed
        // by its handler, so that the second target starts from the main screen again.
        EXPECT_EQ(frame->nn, "k1");
        wxCommandEvent back;
        frame->enddelete(back);
    }
}

TEST_F(FeedKeys, DeleteScreenTakesPlainLettersAndNoEscape) {
    open();
    frame->time_timer->Stop();
    const struct {
        const char* what;
        int key;
        int modifiers;
        bool deleted;
        bool downloads_kept;
    } cases[] = {
        {"Escape does nothing", WXK_ESCAPE, wxMOD_NONE, false, true},
        {"B goes back", 'B', wxMOD_NONE, false, true},
        {"Alt+B goes back", 'B', wxMOD_ALT, false, true},
        {"D keeps the downloads", 'D', wxMOD_NONE, true, true},
        {"A removes everything", 'A', wxMOD_NONE, true, false},
    };
    for (const auto& c : cases) {
        // A row may have deleted the feed and its files, so each one builds them afresh. The
        // record is put in the table before savefeed, which is given nothing but the key, and the
        // tree is refilled before the feed can be selected in it.
        auto r = parsed("k1", "Daily", "rss");
        g.feeds.put(r);
        wxf::savefeed("k1");
        write_file(wxf::feed_folder(r) / "downloads" / "e.mp3", "audio");
        frame->fillfeeds();
        select("k1");
        wxCommandEvent event;
        frame->confirmscreen(event);
        focus(frame->browse2);
        // It has to exist while the key is handled, because it answers the message boxes that come
        // up; without it a box would wait for a click.
        dialog_answers answers;
        press(c.key, c.modifiers);
        EXPECT_EQ(!g.feeds.contains("k1"), c.deleted) << c.what;
        EXPECT_EQ(fs::exists(wxf::feed_folder(r) / "downloads" / "e.mp3"), c.downloads_kept) << c.what;
        // Escape is the one key that leaves the screen open, so that row has to close it by hand
        // before the next round.
        EXPECT_EQ(bool(frame->panel2), c.key == WXK_ESCAPE) << c.what;
        if (frame->panel2) frame->enddelete(event);
    }
}

TEST_F(FeedKeys, CategoryAndIntervalScreenKeys) {
    g.feeds.put(parsed("k1", "Daily", "rss"));
    open();
    frame->time_timer->Stop();
    wxCommandEvent event;

    // Ctrl+N, a name and Enter make a new category.
    select("k1");
    frame->recat("k1");
    focus(frame->info1);
    // Ctrl+N moves the focus to the name field, so the text typed next lands there without another
    // click.
    press('N', wxMOD_CONTROL);
    EXPECT_TRUE(frame->tman->HasFocus());
    sim.Text("Science");
    pump_for(150);
    press(WXK_RETURN);
    EXPECT_EQ(g.feeds.get("k1")->type, "Science");
    EXPECT_FALSE(frame->temp);

    // Both keys leave without saving: the feed keeps "Science" from the step above.
    for (int key : {int(WXK_ESCAPE), int('B')}) {
        frame->recat("k1");
        focus(frame->info1);
        press(key, key == 'B' ? wxMOD_ALT : wxMOD_NONE);
        EXPECT_FALSE(frame->temp) << key;
        EXPECT_EQ(g.feeds.get("k1")->type, "Science") << key;
    }

    // The interval screen: Escape cancels, Alt+S saves the focused row.
    select("k1");
    frame->regularity();
    focus(frame->times);
    // Row 9 stands for 86400. Moving to it changes nothing by itself: after Escape the feed still
    // has 7200, the value it came with, and it takes 86400 once Alt+S saves.
    frame->times->focus_row(9);
    press(WXK_ESCAPE);
    EXPECT_FALSE(frame->panel2);
    EXPECT_EQ(g.feeds.get("k1")->checklimit, 7200);
    select("k1");
    frame->regularity();
    focus(frame->times);
    frame->times->focus_row(9);
    press('S', wxMOD_ALT);
    EXPECT_FALSE(frame->panel2);
    EXPECT_EQ(g.feeds.get("k1")->checklimit, 86400);
}

}  // namespace
