// The main screen's commands and the per-feed screens, driven through their handlers.
#include "ui_fixture.h"

#include "core/store/cached_feeds.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"
#include "ui/widgets/link_menu.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

// Tests put their feeds into state.feeds before open(), call a command or screen method directly,
// then check the record in memory, the saved url.dat, the tree selection and the dialogs.
class FeedScreens : public WindowTest {
protected:
    // Parses the file anew on each call, so it shows what a command saved and not the record in
    // memory. Malformed text makes parse throw, which fails the test.
    ordered_json stored(const feed_record& r) {
        return ordered_json::parse(read_file(feed_folder(savepath, r) / "url.dat"));
    }
    // Collects the dialogs fn brings up, in order. The recorder lives only for this call, so an
    // empty result means that fn itself showed none.
    template <class Fn>
    std::vector<dialog_answers::shown> run(Fn&& fn) {
        dialog_answers answers;
        fn();
        return answers.seen;
    }
    // Hands the event straight to the widget's handlers, with no real keyboard or focus involved.
    // ProcessEvent is synchronous, so the effect can be checked on the next line.
    static void focus_key(wxWindow* w, int code) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(key);
    }
};

using shown = dialog_answers::shown;
using ui::feed_tree;

TEST_F(FeedScreens, FavoriteAndUnfavoriteMoveTheChosenFeedAndSaveIt) {
    state.feeds.put(parsed("k1", "Daily", "rss"));
    state.feeds.put(parsed("k2", "Daily", "podcast"));  // same name: the command keeps to the selected one
    open();
    select("k2");
    EXPECT_TRUE(run([&] { main().favorite(); }).empty());
    EXPECT_EQ(state.feeds.get("k2")->category, "favorite");
    EXPECT_EQ(state.feeds.get("k1")->category, "rss");
    // The category is stored under "type" in url.dat, so memory and disk are checked under
    // different names.
    EXPECT_EQ(stored(*state.feeds.get("k2"))["type"], "favorite");
    EXPECT_EQ(selected(), "k2") << "the redrawn tree keeps the feed selected";
    EXPECT_NE(std::find(tree_lines().begin(), tree_lines().end(), "  favorite"), tree_lines().end());

    EXPECT_EQ(run([&] { main().favorite(); }),
              (std::vector<shown>{{"Error.", "That feed is already marked as a favorite!"}}));
    // Back to what the parse says, not to the category it had before.
    EXPECT_TRUE(run([&] { main().unfavorite(); }).empty());
    // k2 began as "podcast" but ends as "rss", which shows that the earlier category is not
    // remembered across the two commands.
    EXPECT_EQ(state.feeds.get("k2")->category, "rss");
    EXPECT_EQ(stored(*state.feeds.get("k2"))["type"], "rss");
    EXPECT_EQ(run([&] { main().unfavorite(); }),
              (std::vector<shown>{{"Error.", "That feed is already marked as not being a favorite!"}}));
}

TEST_F(FeedScreens, FavoriteCommandsLeaveCategoriesAndUnloadedFeedsAlone) {
    state.feeds.put(parsed("k1", "Daily", "rss"));
    // Starts as a favorite so that unfavorite() would have something to change if it did not skip
    // the feed.
    auto unloaded = record("k2", "Unloaded", "favorite", false);
    state.feeds.put(unloaded);
    open();
    // Covers the root and the category that holds k1: a command on a category must not spread to
    // the feeds inside it.
    for (const char* category : {"Categories.", "rss"}) {
        select_category(category);
        EXPECT_TRUE(run([&] {
                        main().favorite();
                        main().unfavorite();
                    }).empty())
            << category;
        EXPECT_EQ(state.feeds.get("k1")->category, "rss") << category;
    }
    select("k2");
    EXPECT_TRUE(run([&] { main().unfavorite(); }).empty());
    EXPECT_EQ(state.feeds.get("k2")->category, "favorite");
    // put() alone writes no file, so a url.dat here could only come from the command.
    EXPECT_FALSE(fs::exists(feed_folder(savepath, unloaded) / "url.dat")) << "nothing saved";
    // Having nothing selected is not treated like a selected category: the command answers with a
    // dialog instead of staying silent.
    tree().UnselectAll();
    EXPECT_EQ(run([&] { main().favorite(); }), (std::vector<shown>{{"Error.", "Select a feed first."}}));
}

TEST_F(FeedScreens, RefreshMakesEveryUnblockedFeedDue) {
    state.feeds.put(record("k1", "Open", "rss"));
    auto blocked = record("k2", "Blocked", "rss");
    blocked.blocked = true;
    // Any value other than 0 serves here: a refresh that touched the blocked feed would reset it
    // and fail the last check.
    blocked.next_check_due = 4e9;
    state.feeds.put(blocked);
    open();
    frame->pulse().stop();  // the heartbeat would start the check
    main().refresh_all();
    EXPECT_EQ(state.feeds.get("k1")->next_check_due, 0);
    EXPECT_EQ(state.feeds.get("k2")->next_check_due, 4e9);
}

TEST_F(FeedScreens, JumpGoesToTheNextUnseenFeedBelowTheSelection) {
    auto unseen = [](feed_record r) {
        r.unseen = true;
        return r;
    };
    state.feeds.put(unseen(record("a1", "A1", "alpha")));
    state.feeds.put(record("a2", "A2", "alpha"));
    state.feeds.put(unseen(record("a3", "A3", "alpha")));
    state.feeds.put(record("b1", "B1", "beta"));
    state.feeds.put(unseen(record("c1", "C1", "gamma")));
    state.feeds.put(record("d1", "D1", "delta"));
    open();
    // From a feed the search stays inside its category: a3 does not move although c1 is unseen.
    // From a category it starts after that category's own feeds: beta leads to c1, but gamma stays
    // put although it holds c1.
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
        // Read after select_it() and before the jump, because the category case has no feed key to
        // compare and must compare tree items.
        const wxDataViewItem before = tree().GetSelection();
        main().jump_to_unseen();
        if (c.expected.empty()) EXPECT_EQ(tree().GetSelection(), before) << c.what;
        else EXPECT_EQ(selected(), c.expected) << c.what;
        // The current item, where the arrow keys carry on from, is separate from the selection in
        // wx, so a jump has to move both.
        EXPECT_EQ(tree().GetCurrentItem(), tree().GetSelection()) << c.what;
    }
    tree().UnselectAll();
    main().jump_to_unseen();
    // Without a selection the jump does nothing; it does not fall back to searching from the root.
    EXPECT_FALSE(tree().GetSelection().IsOk());
}

TEST_F(FeedScreens, RecentRowOpensItsStoredFeedAndLooksUpNamesOnlyForAGoneKey) {
    state.feeds.put(record("k0", "", "rss"));  // an empty name occurs in every text
    state.feeds.put(record("k1", "Daily", "rss"));
    state.feeds.put(record("k2", "Daily News", "rss"));
    state.settings.update([](user_settings& s) {
        // The table runs opposite to the rows on screen, so row 0 is the last entry, "k2". Row 1
        // has the gone key "gone1", and its text contains both "Daily" and "Daily News"; k1 wins
        // because it was put first. Row 2 matches no usable name and keeps "gone2".
        s.recent_changes = {{"Nothing known: story", "gone2"}, {"Daily News: moved", "gone1"}, {"Daily News: Storm", "k2"}};
    });
    open();
    const struct {
        int row;
        std::string key_after;
        shown box;
    } cases[] = {
        {0, "k2", {"Warning.", "This feed is still being loaded or was not accessible."}},
        {1, "k1", {"Warning.", "This feed is still being loaded or was not accessible."}},  // first in table order
        {2, "gone2", {"Warning.", "This feed has been deleted and can no longer be accessed."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run([&] { main().open_recent(c.row); }), std::vector<shown>{c.box}) << c.row;
        // Fetched again for each row, since opening a row with a gone key writes the key it found
        // back into the settings.
        const auto recent = state.settings.get(&user_settings::recent_changes);
        // Turns a screen row into a table index: with three entries, row 0 is index 2 and row 2 is
        // index 0.
        EXPECT_EQ(recent[recent.size() - 1 - static_cast<std::size_t>(c.row)].feed_key, c.key_after) << c.row;
    }
    // This text also contains "Daily", so a name lookup would have given k1. The lookup is skipped
    // while the stored key still has a feed.
    EXPECT_EQ(state.settings.get(&user_settings::recent_changes)[2].feed_key, "k2") << "a stored key in the table is kept";
}

TEST_F(FeedScreens, LinkMenuOpensOrCopiesTheTextAfterTheLastBlank) {
    open();
    std::vector<std::string> opened;
    // Replaces the opening of a browser with a recorder. It holds a reference to the local vector,
    // so it is valid only during this test.
    frame->open_link = [&](const std::string& link) {
        opened.push_back(link);
        return platform::open_outcome::opened;
    };
    // Part of a label is enough to pick an entry, and the choice holds for the menus of all the
    // cases below.
    pick_from_menus("Open link");
    // The link starts after the last blank, so "a b" yields just "b". A trailing blank yields an
    // empty link, which is still passed to open_link.
    const struct {
        const char* text;
        const char* link;
    } cases[] = {
        {" http://example.org/a?b=1&c=2", "http://example.org/a?b=1&c=2"},
        {" http://example.org/a b", "b"},
        {" http://example.org/a ", ""},
    };
    for (const auto& c : cases) {
        opened.clear();
        ui::show_link_menu(*frame, c.text);
        EXPECT_EQ(opened, std::vector<std::string>{c.link}) << c.text;
    }
    // The address contains an ampersand, which wx menus normally read as a shortcut mark; the
    // labels must still give it in full.
    EXPECT_EQ(menus_shown[0], (std::vector<std::string>{"Open link in your browser. link= http://example.org/a?b=1&c=2",
                                                        "Copy link to clipboard. link= http://example.org/a?b=1&c=2"}));
    pick_from_menus("");  // the menu closed without a choice
    opened.clear();
    ui::show_link_menu(*frame, " http://example.org/a");
    EXPECT_TRUE(opened.empty());
}

// A stand-in for a screen with a details field, such as the item view.
class details_screen : public ui::screen {
public:
    // The text field is a child of panel(), so wx destroys it along with the panel and the raw
    // pointer needs no delete.
    explicit details_screen(wxWindow* frame) : screen(frame) { details = new wxTextCtrl(panel(), wxID_ANY, "details"); }
    // The control that should have the focus again once a screen lying over this one closes.
    wxWindow* first_focus() override { return details; }
    wxTextCtrl* details;
};

TEST_F(FeedScreens, DescriptionViewShowsTheTextAndGoesBackWhereItCameFrom) {
    state.feeds.put(parsed("k1", "Daily", "rss", {{"title", "Daily"}, {"language", "en"}}));
    open();
    select("k1");
    // Kept to check later that the same bar is put back, since the frame has none attached while a
    // view is open.
    wxMenuBar* bar = frame->menu_bar();

    // Over the main screen.
    auto* view = &frame->screens().open<ui::description_screen>(*frame, "Photo: <img\nsrc='a.jpg'> end<br>");
    EXPECT_FALSE(main().panel()->IsShown());
    wxTextCtrl& text = view->text_field();
    // An img tag becomes image(src) even when a line break splits the tag, and the closing br
    // leaves nothing behind.
    EXPECT_EQ(text.GetValue(), "Photo: image(a.jpg) end");
    // The caret sits at the start, so reading begins with the first character.
    EXPECT_EQ(text.GetInsertionPoint(), 0);
    EXPECT_FALSE(text.IsEditable());
    EXPECT_TRUE(text.IsMultiLine());
    EXPECT_EQ(text.GetName(), "Information.");
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(frame->GetAcceleratorTable()->IsOk());
    focus_key(&text, 'X');
    EXPECT_EQ(top<ui::description_screen>(), view) << "other keys are the text field's own";
    // Three keys end the view, one tried in each part of this test: Escape here, then Backspace,
    // then Enter.
    focus_key(&text, WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(main().panel()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), bar);
    EXPECT_TRUE(tree().HasFocus());
    EXPECT_EQ(selected(), "k1");

    // Over a screen with a details field, which gets the focus back.
    auto& below = frame->screens().open<details_screen>(frame.get());
    view = &frame->screens().open<ui::description_screen>(*frame, "two");
    EXPECT_FALSE(below.panel()->IsShown());
    focus_key(&view->text_field(), WXK_BACK);
    EXPECT_TRUE(below.panel()->IsShown());
    EXPECT_EQ(wxWindow::FindFocus(), below.details);
    // Taken off so that the next part starts from the main screen again.
    frame->screens().close(below);

    // Over the feed information screen; an ended view cannot be ended again.
    auto& info = frame->screens().open<ui::feed_info_screen>(*frame, *feed_or_placeholder(state.store, "k1"));
    // Rows are sorted by name, so row 0 is "language" although "title" comes first in the parse.
    info.open_row(0);
    view = top<ui::description_screen>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->text_field().GetValue(), "language: en");
    EXPECT_FALSE(info.panel()->IsShown());
    focus_key(&view->text_field(), WXK_RETURN);
    EXPECT_EQ(top<ui::feed_info_screen>(), &info);
    EXPECT_TRUE(info.panel()->IsShown());
    EXPECT_TRUE(info.rows().HasFocus());
    // Relies on the view object outliving its own close. The second close must not remove the info
    // screen, which is now on top.
    view->close();
    EXPECT_EQ(top<ui::feed_info_screen>(), &info) << "a closed view's close does nothing";
    info.close();
    EXPECT_TRUE(main_is_on_top());
}

TEST_F(FeedScreens, FeedInfoListsSortedCleanedRowsAndClosesToTheMainScreen) {
    state.feeds.put(parsed("k1", "Daily", "rss",
                           {{"title", "Tom &amp; <b>Jerry</b>"}, {"language", "en"}, {"Zeta", 1}, {"explicit", false},
                            {"ttl", 2.0}, {"tags", {"a", "b"}}}));
    open();
    select("k1");
    auto& info = frame->screens().open<ui::feed_info_screen>(*frame, *feed_or_placeholder(state.store, "k1"));
    EXPECT_FALSE(main().panel()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    std::vector<std::string> rows;
    for (int i = 0; i < info.rows().row_count(); ++i) rows.push_back(info.rows().row_text(i).utf8_string());
    // Capitals sort before small letters, so "Zeta" leads. The false "explicit" gets no row, each
    // list element is followed by a comma and a blank, and 2.0 keeps its decimal. Both the entity
    // and the tags are dropped from the title, which leaves two blanks between the names.
    EXPECT_EQ(rows, (std::vector<std::string>{"Zeta: 1", "language: en", "tags: a, b, ", "title: Tom  Jerry",
                                              "ttl: 2.0"}));
    EXPECT_EQ(info.rows().GetSelectedRow(), 0);
    EXPECT_EQ(info.rows().GetName(), "Feed Info.");
    info.close();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(main().panel()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    EXPECT_TRUE(tree().HasFocus());

    // A placeholder parse has no channel: an empty list that still closes.
    auto& empty = frame->screens().open<ui::feed_info_screen>(*frame, *unavailable_feed());
    EXPECT_EQ(empty.rows().row_count(), 0);
    empty.close();
    EXPECT_TRUE(main().panel()->IsShown());
}

TEST_F(FeedScreens, ScreenReaderSeesTheViewsControlsNamed) {
    // The process id keeps the version distinct between test processes running at the same time.
    // It is set before open() builds the window.
    state.run.version = "feeds-" + std::to_string(getpid());
    state.feeds.put(parsed("k1", "Daily", "rss", {{"title", "Daily"}}));
    open();
    const std::string title = frame->GetTitle().utf8_string();
    // The order matters: the second step works on the feed info screen that the first one leaves
    // on top, and top() would find none without it.
    const std::vector<named_step> screens = {
        {"feed info", [&] { frame->screens().open<ui::feed_info_screen>(*frame, *feed_or_placeholder(state.store, "k1")); }},
        {"description", [&] { top<ui::feed_info_screen>()->open_row(0); }},
    };
    expect_every_control_named(title, screens);
}

}  // namespace
