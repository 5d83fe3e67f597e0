// The per-feed screens under real key presses and the real clipboard.
#include "ui_fixture.h"

#include "core/store/cached_feeds.h"
#include "platform/gui/desktop.h"
#include "ui/screens/feeds/category_screen.h"
#include "ui/screens/feeds/delete_screen.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"
#include "ui/screens/feeds/interval_screen.h"
#include "ui/widgets/link_menu.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

// Sends key presses through the window instead of calling handlers, so focus decides where a key
// goes. That is why the tests set the focus before they press.
class FeedKeys : public WindowTest, protected real_keys {
protected:
    // Builds a feed that counts as checked: status 200, a title equal to its name and a list of
    // entries that is present but empty. The parse is held as a shared const object, so another
    // state needs a new parse and not a change to this one.
    static feed_record parsed(const std::string& key, const std::string& name, const std::string& category) {
        auto r = record(key, name, category);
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
    state.feeds.put(parsed("k1", "Daily", "rss"));
    auto later = parsed("k2", "Later", "rss");
    later.unseen = true;
    state.feeds.put(later);
    open();
    frame->pulse().stop();  // no check may start behind the test's back

    select("k1");
    focus(&tree());
    press('1', wxMOD_ALT);
    EXPECT_EQ(state.feeds.get("k1")->category, "favorite");
    press('2', wxMOD_ALT);
    EXPECT_EQ(state.feeds.get("k1")->category, "rss");

    // The feed is selected and focused again after the category changes, so that the next key
    // starts from k1. Ctrl+U must then land on k2, the only unseen feed.
    select("k1");
    focus(&tree());
    press('U', wxMOD_CONTROL);
    EXPECT_EQ(selected(), "k2");

    press('R', wxMOD_CONTROL);
    // k2 is the selected feed at this point, so the zero on k1 shows that Ctrl+R reaches feeds
    // beyond the selection.
    EXPECT_EQ(state.feeds.get("k1")->next_check_due, 0);

    // Put into the store only; the key press that follows has to bring the row into the tree.
    state.feeds.put(parsed("k3", "Added", "podcast"));
    press(WXK_F5);
    EXPECT_TRUE(tree().find_feed("k3").IsOk());

    // The focus is moved out of the tree first, otherwise the check after Alt+H would hold without
    // the key doing anything.
    focus(&main().recent_list());
    press('H', wxMOD_ALT);
    EXPECT_TRUE(tree().HasFocus());
}

TEST_F(FeedKeys, LeftAndRightCloseOpenAndMoveThroughTheTree) {
    state.feeds.put(parsed("k1", "Daily", "rss"));
    state.feeds.put(parsed("k2", "Talk", "podcast"));
    open();
    frame->pulse().stop();
    const wxDataViewItem rss = tree().find_category("rss");
    select("k1");
    focus(&tree());
    // Each press starts where the last one left off: k1, up to rss, rss closed, rss open, down to
    // k1, and up to rss again. Left and Right mean different things on an open and a closed row,
    // so the order cannot be changed.
    press(WXK_LEFT);
    EXPECT_EQ(tree().GetSelection(), rss) << "from a feed up to its category";
    press(WXK_LEFT);
    EXPECT_FALSE(tree().IsExpanded(rss)) << "a second Left closes it";
    press(WXK_RIGHT);
    EXPECT_TRUE(tree().IsExpanded(rss)) << "Right opens it";
    press(WXK_RIGHT);
    EXPECT_EQ(selected(), "k1") << "and a second Right goes into it";
    press(WXK_UP);
    EXPECT_EQ(tree().GetSelection(), rss) << "the arrows go on from there";
}

namespace {
// The rows GTK's cursor goes to, by label: each is a row a screen reader is told of.
class cursor_trail {
public:
    // Listens from construction to destruction. The leading + turns the lambda, which captures
    // nothing, into the plain function pointer that GTK takes; the object itself travels as the
    // user data.
    explicit cursor_trail(wxDataViewCtrl& view) : view_(view) {
        handler_ = g_signal_connect(view.GtkGetTreeView(), "cursor-changed", G_CALLBACK(+[](GtkTreeView*, gpointer self) {
            auto& trail = *static_cast<cursor_trail*>(self);
            trail.rows.push_back(ui::feed_tree::label_of(gtk_cursor_item(trail.view_)).utf8_string());
        }), this);
    }
    // GTK holds a pointer to this object, so the handler must be taken off before the object is
    // gone. The view therefore has to outlive the trail.
    ~cursor_trail() { g_signal_handler_disconnect(view_.GtkGetTreeView(), handler_); }
    // A copy would hold the same handler id and disconnect it a second time, while the signal
    // would still write to the first object.
    cursor_trail(const cursor_trail&) = delete;
    cursor_trail& operator=(const cursor_trail&) = delete;

    std::vector<std::string> rows;

private:
    wxDataViewCtrl& view_;
    gulong handler_ = 0;
};
}  // namespace

// A check cycle moves feeds out of "error" by the hundred as their first checks end. The
// selected row stays selected and under the cursor: a feed that moves is followed to its
// new row, which is the only row a screen reader is told of, and a category stays. The
// arrows go on from there one row at a time.
TEST_F(FeedKeys, TreeKeepsTheSelectedRowWhileChecksMoveFeedsAndArrowsMoveOneRow) {
    // Enough feeds for four rounds that move different ones: 200 with index 0, 3, 6 and so on, 200
    // from 1 in steps of three, then 100 from 2 and 100 from 5 in steps of six. Together these are
    // all 600, none twice.
    constexpr int kFeeds = 600;
    const auto key = [](int i) {
        char k[8];
        // Three digits keep the order of the text equal to the order of the numbers, so k030 comes
        // before k100. With the ending zero the text takes five of the eight bytes.
        std::snprintf(k, sizeof k, "k%03d", i);
        return std::string(k);
    };
    for (int i = 0; i < kFeeds; ++i) state.feeds.put(record(key(i), "Feed " + key(i), "rss", false));
    open();
    frame->pulse().stop();
    ASSERT_TRUE(wait_for_workers());
    // Plays the end of a first check for each step-th feed beginning at from: the record gets a
    // parse and a category. Only the store changes, and the tree follows at the redraw.
    const auto checked = [&](int from, int step, const char* category = "rss") {
        for (int i = from; i < kFeeds; i += step)
            state.feeds.update(key(i), [&](feed_record& r) {
                r.feed = parsed(r.key, r.display_name, category).feed;
                r.category = category;
            });
    };
    const wxString error_label = "error";
    const struct {
        const char* what;
        std::function<wxDataViewItem()> select;
        std::function<void()> change;
        std::function<wxDataViewItem()> expected;
        // True where the selected feed itself moves: 30 is in the round from 0 in threes, 35 in
        // the one from 5 in sixes. Feed 32 is not in the round from 1 in threes, so its row stays
        // and nothing new may be announced.
        bool told;  // a screen reader hears of the selected row anew
    } cases[] = {
        {"the selected feed moves with every third feed", [&] { return tree().find_feed(key(30)); },
         [&] { checked(0, 3); }, [&] { return tree().find_feed(key(30)); }, true},
        {"feeds move all around the selected one", [&] { return tree().find_feed(key(32)); },
         [&] { checked(1, 3); }, [&] { return tree().find_feed(key(32)); }, false},
        {"the selected category loses feeds", [&] { return tree().find_category(error_label); },
         [&] { checked(2, 6); }, [&] { return tree().find_category(error_label); }, false},
        {"the selected feed moves into a new category", [&] { return tree().find_feed(key(35)); },
         [&] { checked(5, 6, "podcast"); }, [&] { return tree().find_feed(key(35)); }, true},
    };
    focus(&tree());
    for (const auto& c : cases) {
        tree().focus_item(c.select());
        const std::string label = ui::feed_tree::label_of(tree().GetSelection()).utf8_string();
        c.change();
        // Made after the row was focused and before the redraw, so it hears the cursor moves of
        // the redraw and not the one that set up the case.
        const cursor_trail trail(tree());
        main().redraw_tree();
        // Looked up after the redraw, since a feed that moved may be at another item by then.
        const wxDataViewItem target = c.expected();
        ASSERT_TRUE(target.IsOk()) << c.what;
        EXPECT_EQ(tree().GetSelection(), target) << c.what;
        // The selection and GTK's cursor are separate things, and the arrow keys go on from the
        // cursor. Both must be on the row, or the next press would jump elsewhere.
        EXPECT_EQ(gtk_cursor_item(tree()), target) << c.what;
        const std::string now = ui::feed_tree::label_of(target).utf8_string();
        // The whole trail is compared, so a stop at some other row on the way fails too, even if
        // the cursor ends up in the right place.
        EXPECT_EQ(trail.rows, c.told ? std::vector<std::string>{now} : std::vector<std::string>{}) << c.what;
        if (!c.told) {
            EXPECT_EQ(now, label) << c.what;
        }

        const auto rows = tree().items();
        // The position in the list of visible items gives the neighbours to expect. Down goes to
        // at + 1, the first Up back to at and the second to at - 1, so the target must have a row
        // on either side.
        const auto at = std::find(rows.begin(), rows.end(), target) - rows.begin();
        press(WXK_DOWN);
        EXPECT_EQ(tree().GetSelection(), rows[static_cast<std::size_t>(at + 1)]) << c.what << ": Down";
        press(WXK_UP);
        press(WXK_UP);
        EXPECT_EQ(tree().GetSelection(), rows[static_cast<std::size_t>(at - 1)]) << c.what << ": Up";
    }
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
        // Opened anew for each key, as the key before has closed the last view.
        auto& view = frame->screens().open<ui::description_screen>(*frame, "Some text");
        focus(&view.text_field());
        press(c.key, c.modifiers);
        EXPECT_TRUE(main_is_on_top()) << c.what;
        EXPECT_TRUE(main().panel()->IsShown()) << c.what;
        EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar()) << c.what;
    }

    auto& view = frame->screens().open<ui::description_screen>(*frame, "First line\nSecond line");
    focus(&view.text_field());
    // Only "First" is selected, yet Ctrl+C has to copy both lines. The clipboard is given another
    // text beforehand, so a key that did nothing would be noticed.
    view.text_field().SetSelection(0, 5);
    platform::set_clipboard_text("before");
    press('C', wxMOD_CONTROL);
    EXPECT_EQ(platform::clipboard_text(), "First line\nSecond line");
    EXPECT_EQ(top<ui::description_screen>(), &view) << "copying leaves the view open";
}

TEST_F(FeedKeys, FeedInfoKeysGoBackAlsoAfterADescription) {
    state.feeds.put(parsed("k1", "Daily", "rss"));
    open();
    const auto open_info = [&]() -> ui::feed_info_screen& {
        return frame->screens().open<ui::feed_info_screen>(*frame, *feed_or_placeholder(state.store, "k1"));
    };
    for (int key : {int(WXK_ESCAPE), int('B')}) {
        auto& info = open_info();
        focus(&info.rows());
        press(key, key == 'B' ? wxMOD_ALT : wxMOD_NONE);
        EXPECT_TRUE(main_is_on_top()) << key;
        EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar()) << key;
    }
    // Uncovered again, the screen's own keys are back in force.
    for (int key : {int(WXK_ESCAPE), int('B')}) {
        auto& info = open_info();
        // Opens a description above the info screen. Escape must close only that one, and the
        // pointer check makes sure the same info screen comes back and not a new one.
        info.open_row(0);
        focus(&top<ui::description_screen>()->text_field());
        press(WXK_ESCAPE);
        ASSERT_EQ(top<ui::feed_info_screen>(), &info);
        focus(&info.rows());
        press(key, key == 'B' ? wxMOD_ALT : wxMOD_NONE);
        EXPECT_TRUE(main_is_on_top()) << "the uncovered screen leaves with " << key;
    }
}

TEST_F(FeedKeys, LinkMenuCopiesTheLink) {
    open();
    pick_from_menus("Copy link");
    platform::set_clipboard_text("before");
    // The link begins with a blank, which must not reach the clipboard, while the & inside it must
    // arrive unchanged.
    ui::show_link_menu(*frame, " https://example.org/episode?id=7&x=y");
    EXPECT_EQ(platform::clipboard_text(), "https://example.org/episode?id=7&x=y");
}

TEST_F(FeedKeys, TreeKeysOpenTheActionMenuAndTheDeleteScreen) {
    state.feeds.put(parsed("k1", "Daily", "rss"));
    open();
    frame->pulse().stop();
    pick_from_menus("");
    const struct {
        const char* what;
        wxWindow* target;
        int key;
        int modifiers;
    } cases[] = {
        {"menu key on the tree", &tree(), WXK_MENU, wxMOD_NONE},
        {"Shift+F10 on the tree", &tree(), WXK_F10, wxMOD_SHIFT},
        {"Alt+A", &tree(), 'A', wxMOD_ALT},
        {"menu key on Actions", &main().actions_button(), WXK_MENU, wxMOD_NONE},
    };
    for (const auto& c : cases) {
        select("k1");
        focus(c.target);
        // The count is compared with its value before the press, so the test fails if no menu
        // opens and also if one press opens two.
        const std::size_t before = menus_shown.size();
        press(c.key, c.modifiers);
        EXPECT_EQ(menus_shown.size(), before + 1) << c.what;
    }
    for (wxWindow* target : {static_cast<wxWindow*>(&tree()), static_cast<wxWindow*>(&main().actions_button())}) {
        // Delete works from the tree and from the Actions button, but going back puts the focus on
        // the tree in both cases, not on the control it came from.
        select("k1");
        focus(target);
        press(WXK_DELETE);
        auto* screen = top<ui::delete_screen>();
        ASSERT_TRUE(screen);
        screen->go_back();
        EXPECT_EQ(wxWindow::FindFocus(), &tree()) << "leaving without deleting focuses the feed tree";
    }
}

TEST_F(FeedKeys, DeleteScreenTakesPlainLettersAndEscape) {
    open();
    frame->pulse().stop();
    const struct {
        const char* what;
        int key;
        int modifiers;
        bool deleted;
        bool downloads_kept;
    } cases[] = {
        {"Escape goes back", WXK_ESCAPE, wxMOD_NONE, false, true},
        {"B goes back", 'B', wxMOD_NONE, false, true},
        {"Alt+B goes back", 'B', wxMOD_ALT, false, true},
        {"D keeps the downloads", 'D', wxMOD_NONE, true, true},
        {"A removes everything", 'A', wxMOD_NONE, true, false},
    };
    for (const auto& c : cases) {
        // Record, file and episode are made afresh in each pass, because the last two cases delete
        // them. The redraw then gives the tree a row to select.
        auto r = parsed("k1", "Daily", "rss");
        state.feeds.put(r);
        save_feed(state.store, "k1");
        write_file(feed_folder(savepath, r) / "downloads" / "e.mp3", "audio");
        main().redraw_tree();
        select("k1");
        main().show_delete_screen();
        focus(&top<ui::delete_screen>()->keep_downloads_button());
        // Must be in place before the key is pressed: a deletion ends with a message box, which is
        // answered here so the press can return.
        dialog_answers answers;
        press(c.key, c.modifiers);
        EXPECT_EQ(!state.feeds.contains("k1"), c.deleted) << c.what;
        // Going back leaves the episode too, so this is false for A alone. D differs from the
        // first three only in that the record is gone.
        EXPECT_EQ(std::filesystem::exists(feed_folder(savepath, r) / "downloads" / "e.mp3"), c.downloads_kept) << c.what;
        EXPECT_TRUE(main_is_on_top()) << c.what;
    }
}

TEST_F(FeedKeys, CategoryAndIntervalScreenKeys) {
    state.feeds.put(parsed("k1", "Daily", "rss"));
    open();
    frame->pulse().stop();

    // Ctrl+N, a name and Enter make a new category.
    select("k1");
    auto* categories = &frame->screens().open<ui::category_screen>(*frame, "k1");
    focus(&categories->categories());
    press('N', wxMOD_CONTROL);
    EXPECT_TRUE(categories->new_name_field().HasFocus());
    sim.Text("Science");
    // Gives the typed letters time to arrive in the field before Enter saves, so the name is
    // complete.
    pump_for(150);
    press(WXK_RETURN);
    EXPECT_EQ(state.feeds.get("k1")->category, "Science");
    EXPECT_TRUE(main_is_on_top());

    for (int key : {int(WXK_ESCAPE), int('B')}) {
        categories = &frame->screens().open<ui::category_screen>(*frame, "k1");
        focus(&categories->categories());
        press(key, key == 'B' ? wxMOD_ALT : wxMOD_NONE);
        EXPECT_TRUE(main_is_on_top()) << key;
        EXPECT_EQ(state.feeds.get("k1")->category, "Science") << key;
    }

    // The interval screen: Escape cancels, Alt+S saves the focused row.
    for (const auto& [key, modifiers, seconds] : {std::tuple{int(WXK_ESCAPE), wxMOD_NONE, 7200LL},
                                                  std::tuple{int('S'), wxMOD_ALT, 86400LL}}) {
        select("k1");
        auto& intervals = frame->screens().open<ui::interval_screen>(*frame, "k1");
        focus(&intervals.intervals());
        // Row 9, one day, is focused in both passes. Escape must leave the 7200 seconds the feed
        // started with, and Alt+S must store 86400, so only the key makes the difference. Escape
        // comes first, while the old interval is still there.
        intervals.intervals().focus_row(9);
        press(key, modifiers);
        EXPECT_TRUE(main_is_on_top());
        EXPECT_EQ(state.feeds.get("k1")->check_interval, seconds);
    }
}

}  // namespace
