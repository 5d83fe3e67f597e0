// The feed action menu and the per-feed screens it opens, driven through their handlers.
#include "ui_fixture.h"

#include "core/store/cached_feeds.h"
#include "ui/screens/feeds/category_screen.h"
#include "ui/screens/feeds/delete_screen.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"
#include "ui/screens/feeds/interval_screen.h"
#include "ui/screens/main/feed_actions.h"
#include "ui/widgets/text_prompt.h"

#include <wx/button.h>
#include <wx/menu.h>

#include <unistd.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

using shown = dialog_answers::shown;
using ui::feed_tree;

// Tests here pick an action by the label a user would read, then check three places: the record in
// memory, the file on disk and the message boxes that were shown. The last two come from stored
// and act.
class FeedActions : public WindowTest {
protected:
    // Reads url.dat anew on each call, so a check on the result shows that the change was written
    // and not only made in memory. Text that is not JSON makes the parse throw, which fails the
    // test.
    ordered_json stored(const std::string& key) {
        return ordered_json::parse(read_file(feed_folder(state.store, key) / "url.dat"));
    }
    // Runs the action whose label, in the present state, equals the one given, and returns the
    // dialogs seen on the way. Labels follow the selection: "Mark as unread." is found only while
    // the selected feed is seen. The loop does not stop at a match, so the labels must stay
    // distinct or two actions would run.
    std::vector<shown> act(const std::string& label, std::function<void(wxDialog*)> on_dialog = {},
                           int answer = wxID_OK) {
        // Has to exist before the action runs, because the action opens its dialogs inside the
        // call and they are collected here. The on_dialog hook gets each dialog and can fill it
        // in.
        dialog_answers answers;
        answers.on_dialog = std::move(on_dialog);
        answers.answer = answer;
        bool found = false;
        // Counts through the enum values from 0 to export_opml inclusive, so they must be without
        // gaps and export_opml must stay the last. An action added after it would not be found,
        // and the check on found would fail with its label.
        for (int a = 0; a <= static_cast<int>(ui::feed_action::export_opml); ++a)
            if (ui::label_of(ui::feed_action(a)) == label) {
                ui::run_feed_action(*frame, ui::feed_action(a));
                found = true;
            }
        EXPECT_TRUE(found) << label;
        return answers.seen;
    }
    // Asks for the actions offered for the present selection without opening a menu, so the whole
    // list can be compared, order included.
    std::vector<std::string> action_labels() {
        std::vector<std::string> out;
        for (const auto action : ui::offered_actions(state, tree())) out.push_back(ui::label_of(action));
        return out;
    }
    static std::vector<std::string> rows(ui::keyed_list& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.row_count(); ++i) out.push_back(list.row_text(i).utf8_string());
        return out;
    }
};

TEST_F(FeedActions, MenuOffersTheItemsOfTheSelection) {
    auto plain = parsed("k1", "Plain", "rss");
    auto unseen_blocked = parsed("k2", "Unseen blocked", "rss");
    unseen_blocked.unseen = true;
    unseen_blocked.blocked = true;
    state.feeds.put(plain);
    state.feeds.put(unseen_blocked);
    state.feeds.put(record("k3", "No cache", "rss", false));  // its parse cannot be read
    open_still();
    // The ten items that do not depend on the feed's state. The two before them do, so a selected
    // feed is expected to offer twelve items.
    const std::vector<std::string> rest = {
        "Edit.",          "Rename.",       "Delete.", "Recategorise feed.",
        "View Feed Info", "View Feed Description.", "View Feed Status.",
        "Download entire archive.", "Force update of feed.", "Change feed update regularity."};
    // Puts the two state-dependent labels, read or unread first and block or unblock second, in
    // front of the fixed ones.
    const auto feed_items = [&](const char* first, const char* second) {
        std::vector<std::string> out = {first, second};
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    const std::vector<std::string> list_items = {"Add new feed.", "Add several new feeds.",
                                                 "Import feeds from a .OPML file.", "Save your feeds to a .OPML file."};
    // Selecting is held back in a function, because each selection must be made just before its
    // menu is asked for. The last case expects an empty list: without a selection there is nothing
    // to offer, not even the list-wide items.
    const struct {
        const char* what;
        std::function<void()> select_it;
        std::vector<std::string> expected;
    } cases[] = {
        {"seen, open", [&] { select("k1"); }, feed_items("Mark as unread.", "Block from updating.")},
        {"unseen, blocked", [&] { select("k2"); }, feed_items("Mark as read.", "Remove block on updating.")},
        {"unreadable cache", [&] { select("k3"); }, feed_items("Mark as unread.", "Block from updating.")},
        {"category", [&] { select_category("rss"); }, list_items},
        {"root", [&] { select_category("Categories."); }, list_items},
        {"nothing", [&] { tree().UnselectAll(); }, {}},
    };
    for (const auto& c : cases) {
        c.select_it();
        EXPECT_EQ(action_labels(), c.expected) << c.what;
    }

    // Through the pop-up: each choice carried out once.
    pick_from_menus("Mark as");
    select("k1");
    main().show_action_menu();
    EXPECT_TRUE(state.feeds.get("k1")->unseen);
    // The pick "Mark as" fits both labels. k1 starts out seen, so the first menu offers "Mark as
    // unread." and sets unseen; this one then offers "Mark as read." and clears it again.
    main().show_action_menu();
    EXPECT_FALSE(state.feeds.get("k1")->unseen);
    EXPECT_EQ(menus_shown.size(), 2u);
}

// Follows one feed through read state, block, forced check and unblock. The steps build on each
// other: k2 must be blocked for the forced check to show that the block survives it.
TEST_F(FeedActions, ReadBlockAndForceChangeTheRecordAndStoreIt) {
    state.feeds.put(parsed("k1", "Daily", "rss"));
    state.feeds.put(parsed("k2", "Daily", "rss", {{"title", "Daily"}, {"other", 1}}));
    open_still();
    select("k2");  // one display name for two feeds: the selected one is meant
    EXPECT_TRUE(act("Mark as unread.").empty());
    EXPECT_TRUE(state.feeds.get("k2")->unseen);
    EXPECT_FALSE(state.feeds.get("k1")->unseen);
    EXPECT_EQ(stored("k2")["unseen"], true);
    act("Mark as read.");
    EXPECT_EQ(stored("k2")["unseen"], false);

    // A block puts the next check at twice the present epoch time, for example 1,700,000,000
    // becomes 3,400,000,000, which is decades away. The exact moment is not known to the test, so
    // the clock is read before and after and the due time must lie between the two doubled values.
    const double before = epoch_seconds();
    EXPECT_EQ(act("Block from updating."), (std::vector<shown>{{"Great!", "The feed will no longer check for updates."}}));
    // A copy, not a reference into the store, so that the due time can be compared after the
    // forced check has changed the record.
    const auto blocked = *state.feeds.get("k2");
    EXPECT_TRUE(blocked.blocked);
    EXPECT_GE(blocked.next_check_due, before * 2);
    EXPECT_LE(blocked.next_check_due, epoch_seconds() * 2);
    // On disk the block is told by the presence of the key: it is there while the feed is blocked
    // and gone once the block is removed, so the checks use contains and not a value.
    EXPECT_TRUE(stored("k2").contains("noupdate"));
    EXPECT_FALSE(state.feeds.get("k1")->blocked);

    // A blocked feed gets one check of its own and stays blocked.
    EXPECT_TRUE(act("Force update of feed.").empty());
    // The forced check runs on a worker, so its result may only be read once the workers are done.
    // If they do not finish, the assertions after this would mean nothing, hence ASSERT.
    ASSERT_TRUE(wait_for_workers());
    EXPECT_TRUE(state.feeds.get("k2")->blocked);
    EXPECT_EQ(state.feeds.get("k2")->next_check_due, blocked.next_check_due);
    EXPECT_FALSE(state.feeds.get("k2")->last_check_result.empty()) << "the check ran";

    EXPECT_EQ(act("Remove block on updating."),
              (std::vector<shown>{{"Great!", "The feed will now begin to check for updates."}}));
    EXPECT_FALSE(state.feeds.get("k2")->blocked);
    // Zero lies before any present time, so an unblocked feed is due at once instead of keeping
    // the far-off time the block gave it.
    EXPECT_EQ(state.feeds.get("k2")->next_check_due, 0);
    EXPECT_FALSE(stored("k2").contains("noupdate"));

    select("k1");
    // For a feed that is not blocked, forcing sets the due time to zero and leaves the check to
    // the pulse, which must be running afterwards. It is stopped again so that no check runs
    // during the remaining steps.
    act("Force update of feed.");
    EXPECT_EQ(state.feeds.get("k1")->next_check_due, 0);
    EXPECT_TRUE(frame->pulse().running());
    frame->pulse().stop();

    select_category("rss");
    // The two ways of having no feed differ: with a category selected the action ends without a
    // box, with nothing selected it asks for a feed.
    EXPECT_TRUE(act("Force update of feed.").empty()) << "a category is no feed";
    tree().UnselectAll();
    EXPECT_EQ(act("Force update of feed."), (std::vector<shown>{{"Error.", "Select a feed first."}}));
}

// The cases run on one feed and each starts from the name the one before left behind, so their
// order matters: "News" stays through the first two, becomes "World", then two blanks.
TEST_F(FeedActions, RenameChangesOnlyThisFeedAndNothingWhenCancelled) {
    state.feeds.put(parsed("k1", "News", "rss"));
    state.feeds.put(parsed("k2", "Daily News", "rss"));
    // "Daily News: Headline" contains "News: " as well, so replacing by text alone would change
    // the wrong line. The key beside each line tells whose it is, and only the k1 line may take
    // the new name.
    const std::vector<recent_item> recent = {{"Daily News: Headline", "k2"}, {"News: Storm", "k1"}};
    state.settings.update([&](user_settings& s) { s.recent_changes = recent; });
    open_still();
    const struct {
        const char* what;
        const char* typed;
        int answer;
        std::vector<shown> boxes;
        std::string show_as;
        std::vector<recent_item> recent;
    } cases[] = {
        {"cancelled", "World", wxID_CANCEL, {}, "News", recent},
        {"empty", "", wxID_OK, {{"Error!", "The feed must have a name."}}, "News", recent},
        {"renamed", "World", wxID_OK, {}, "World", {{"Daily News: Headline", "k2"}, {"World: Storm", "k1"}}},
        {"blanks", "  ", wxID_OK, {}, "  ", {{"Daily News: Headline", "k2"}, {"  : Storm", "k1"}}},
    };
    for (const auto& c : cases) {
        select("k1");
        // Read before the action, because the prompt must offer the current name. In the last case
        // that is "World", not the first name.
        const std::string before = state.feeds.get("k1")->display_name;
        std::string offered;
        const auto boxes = act(
            "Rename.",
            [&](wxDialog* d) {
                auto* q = dynamic_cast<ui::text_prompt*>(d);
                if (!q) return;  // the message box that follows
                offered = q->GetValue().utf8_string();
                q->SetValue(wxString::FromUTF8(c.typed));
            },
            c.answer);
        // The first box is the rename prompt itself, so only what follows it is compared with the
        // case. An empty name gives one more box, the other cases none.
        EXPECT_EQ(std::vector<shown>(boxes.begin() + 1, boxes.end()), c.boxes) << c.what;
        EXPECT_EQ(boxes[0].caption, "Please enter the new name for this feed.") << c.what;
        EXPECT_EQ(state.feeds.get("k1")->display_name, c.show_as) << c.what;
        EXPECT_EQ(state.settings.get(&user_settings::recent_changes), c.recent) << c.what;
        // Renaming touches the display name alone. The folder title keeps the old text, so the
        // feed goes on using the folder that holds its files.
        EXPECT_EQ(state.feeds.get("k1")->folder_title, "News") << "the folder stays";
        EXPECT_EQ(offered, before) << c.what;
    }
    // The last case left two blanks as the name. They count as a name, unlike the empty text, and
    // are neither trimmed on disk nor in the tree.
    EXPECT_EQ(stored("k1")["show_as"], "  ");
    EXPECT_TRUE(tree().find_label("  ").IsOk());
    // The k1 line is second in the stored list yet is shown as the first row.
    EXPECT_EQ(main().recent_list().row_text(0), "  : Storm");
}

// Each feed has a different set of fields, so each step of the fallback is met once. A null
// description counts as missing, as with "s", and markup is taken out, so "<b>Sub</b>" is shown as
// "Sub". A parse without any of the three gives an error box, while the placeholder parse gives
// neither view nor box.
TEST_F(FeedActions, DescriptionTakesTheDescriptionThenTheSummaryThenTheSubtitle) {
    state.feeds.put(parsed("d", "D", "rss", {{"title", "D"}, {"description", "Desc"}, {"summary", "Sum"}}));
    state.feeds.put(parsed("s", "S", "rss", {{"title", "S"}, {"description", nullptr}, {"summary", "Sum"}}));
    state.feeds.put(parsed("t", "T", "rss", {{"title", "T"}, {"subtitle", "<b>Sub</b>"}}));
    state.feeds.put(parsed("n", "N", "rss", {{"title", "N"}}));
    state.feeds.put(record("p", "P", "rss", false));  // only the placeholder parse
    open_still();
    const struct {
        const char* key;
        const char* text;  // nullptr: no view
        std::vector<shown> boxes;
    } cases[] = {
        {"d", "Desc", {}},
        {"s", "Sum", {}},
        {"t", "Sub", {}},
        {"n", nullptr, {{"Error.", "No description could be retrieved."}}},
        {"p", nullptr, {}},
    };
    for (const auto& c : cases) {
        select(c.key);
        EXPECT_EQ(act("View Feed Description."), c.boxes) << c.key;
        auto* view = top<ui::description_screen>();
        EXPECT_EQ(view != nullptr, c.text != nullptr) << c.key;
        // The cases that open no view are finished here. The others must close theirs, so that the
        // next selection is made with the main screen on top again.
        if (!view) continue;
        EXPECT_EQ(view->text_field().GetValue(), c.text);
        view->close();
    }
    select("d");
    act("View Feed Info");
    auto* info = top<ui::feed_info_screen>();
    ASSERT_TRUE(info);
    // The title is given first in the record above but expected last here: the rows are in
    // alphabetical order of their field names.
    EXPECT_EQ(rows(info->rows()), (std::vector<std::string>{"description: Desc", "summary: Sum", "title: D"}));
    info->close();
}

// Covers a listed category, a refused and an accepted new name, and Cancel. The same feed is used
// throughout, so each part starts from the category stored by the one before.
TEST_F(FeedActions, CategoryScreenStoresTheChosenOrNewCategory) {
    state.feeds.put(parsed("k1", "Daily", "rss"));
    state.feeds.put(parsed("k2", "Other", "News"));
    state.feeds.put(parsed("k3", "Third", "comedy"));
    state.feeds.put(parsed("k4", "Broken", "error"));
    open_still();
    select("k1");
    act("Recategorise feed.");
    auto* screen = top<ui::category_screen>();
    ASSERT_TRUE(screen);
    // The list holds the categories in use together with some that no feed here has, such as
    // "favorite" and "podcast". Capitals sort before small letters, which puts "News" ahead of
    // "comedy", and "new..." comes after all of them.
    EXPECT_EQ(rows(screen->categories()),
              (std::vector<std::string>{"News", "comedy", "error", "favorite", "podcast", "rss", "new..."}));
    EXPECT_EQ(screen->categories().GetSelectedRow(), 0) << "the first row, whatever the feed's category";
    EXPECT_EQ(screen->categories().GetName(), "type Selection.");
    EXPECT_FALSE(screen->new_name_field().IsEnabled());
    EXPECT_EQ(screen->new_name_field().GetName(), "category Name.");
    // The menu bar is taken off while the screen is open and must be back after saving, which is
    // checked further down.
    EXPECT_EQ(frame->GetMenuBar(), nullptr);

    // A row stores at once.
    screen->categories().focus_row(4);
    // Rows count from 0, so the focused row 4 is "podcast": News 0, comedy 1, error 2, favorite 3,
    // podcast 4.
    screen->save();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(state.feeds.get("k1")->category, "podcast");
    EXPECT_EQ(stored("k1")["type"], "podcast");
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    EXPECT_TRUE(tree().HasFocus());

    // A new name: blanks alone are refused, blanks around a name are kept.
    const struct {
        const char* typed;
        std::vector<shown> boxes;
        std::string category;
    } cases[] = {
        {"   ", {{"Warning.", "When selecting the new option, the new name field is required."}}, "podcast"},
        {" Science ", {}, " Science "},
    };
    for (const auto& c : cases) {
        select("k1");
        act("Recategorise feed.");
        screen = top<ui::category_screen>();
        ASSERT_TRUE(screen);
        // The name field stays disabled until the new option is started, so this must come before
        // the text is put in.
        screen->start_new_category();
        EXPECT_TRUE(screen->new_name_field().IsEnabled());
        screen->new_name_field().ChangeValue(c.typed);
        dialog_answers answers;
        screen->save();
        EXPECT_EQ(answers.seen, c.boxes) << c.typed;
        EXPECT_EQ(state.feeds.get("k1")->category, c.category) << c.typed;
        // A refused save leaves the screen open and it has to be cancelled before the next pass.
        // After an accepted one it is gone already and top gives null.
        if (auto* still = top<ui::category_screen>()) still->cancel();
    }
    EXPECT_TRUE(tree().find_feed("k1").IsOk());
    // The feed must hang below the new category in the tree, with the blanks still in the label,
    // and not merely carry it in its record.
    EXPECT_EQ(feed_tree::label_of(tree().GetModel()->GetParent(tree().find_feed("k1"))), " Science ");

    select("k1");
    act("Recategorise feed.");
    top<ui::category_screen>()->categories().focus_row(0);
    // Another row has the focus at this point, so the unchanged category shows that moving through
    // the rows stores nothing before a save.
    top<ui::category_screen>()->cancel();
    EXPECT_EQ(state.feeds.get("k1")->category, " Science ");
    EXPECT_TRUE(main().panel()->IsShown());
}

// Saves several rows for one feed, then opens the screen for a feed whose interval is in no row.
TEST_F(FeedActions, IntervalScreenStoresTheFocusedRowsSeconds) {
    auto odd = parsed("k2", "Odd interval", "rss");
    odd.check_interval = 1234;
    state.feeds.put(parsed("k1", "Daily", "rss"));
    state.feeds.put(odd);
    open_still();
    select("k1");
    act("Change feed update regularity.");
    auto* screen = top<ui::interval_screen>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(rows(screen->intervals()).size(), 11u);
    EXPECT_EQ(screen->intervals().GetName(), "How often should I check for updates on this feed?");
    EXPECT_EQ(screen->intervals().GetSelectedRow(), 7) << "2 hourly";
    // Taken once before the first save and compared after each one: a new interval must not move
    // the check that is already planned.
    const double due = state.feeds.get("k1")->next_check_due;
    const struct {
        int row;
        long long seconds;
    } cases[] = {{9, 86400}, {8, 43200}, {10, 604800}, {0, 60}};
    // The first pass uses the screen opened above. A save closes it, so each later pass selects
    // the feed and opens a new one.
    for (const auto& c : cases) {
        if (!top<ui::interval_screen>()) {
            select("k1");
            act("Change feed update regularity.");
        }
        screen = top<ui::interval_screen>();
        screen->intervals().focus_row(c.row);
        screen->save();
        EXPECT_TRUE(main_is_on_top());
        EXPECT_EQ(state.feeds.get("k1")->check_interval, c.seconds);
        EXPECT_EQ(stored("k1")["checklimit"], c.seconds) << "kept over a restart";
        EXPECT_EQ(state.feeds.get("k1")->next_check_due, due);
    }

    // An interval outside the table starts on the nearest row; Cancel keeps it.
    select("k2");
    act("Change feed update regularity.");
    screen = top<ui::interval_screen>();
    // Row 4 stands for 900 seconds, and 1234 is 334 away from it, closer than to any other row.
    // The preselected row is only a starting point: after Cancel the record still holds 1234.
    EXPECT_EQ(screen->intervals().GetSelectedRow(), 4) << "every 15 minutes";
    screen->cancel();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(state.feeds.get("k2")->check_interval, 1234);
    EXPECT_TRUE(main().panel()->IsShown());

    tree().UnselectAll();
    EXPECT_EQ(act("Change feed update regularity."), (std::vector<shown>{{"Error.", "Select a feed first."}}));
    EXPECT_TRUE(main_is_on_top());
}

// Adds feeds with real folders on disk, so the tests can check which files a deletion leaves and
// which it takes.
class DeleteFeed : public FeedActions {
protected:
    // A feed folder as the store keeps it, with one episode.
    fs::path make_feed(const std::string& key, const std::string& title, const std::string& display_name) {
        auto r = parsed(key, title, "rss");
        // The name shown is set apart from the title on purpose: the folder follows the title, so
        // two feeds with one display name still have two folders.
        r.display_name = display_name;
        state.feeds.put(r);
        // Is given only the key, so the record must have been put in the store first. The episode
        // and info.table are then added to the feed's folder by hand.
        save_feed(state.store, key);
        write_file(feed_folder(savepath, r) / "downloads" / "episode.mp3", "audio");
        write_file(feed_folder(savepath, r) / "info.table", "{}");
        return feed_folder(savepath, r);
    }
    // Opens the delete screen for the selected feed and calls one of its handlers, given as a
    // member pointer. The boxes are collected only from that call on. If no screen opens, the test
    // fails and an empty list comes back, without a call through null.
    std::vector<shown> delete_selected(void (ui::delete_screen::*how)()) {
        main().show_delete_screen();
        auto* screen = top<ui::delete_screen>();
        EXPECT_TRUE(screen);
        dialog_answers answers;
        if (screen) (screen->*how)();
        return answers.seen;
    }
};

TEST_F(DeleteFeed, ScreenNamesTheFeedAndFocusesKeepingTheDownloads) {
    make_feed("k1", "Daily & Co", "Daily & Co");
    open_still();
    select("k1");
    main().show_delete_screen();
    auto* screen = top<ui::delete_screen>();
    ASSERT_TRUE(screen);
    std::vector<std::string> labels;
    for (auto* child : screen->panel()->GetChildren())
        if (auto* b = dynamic_cast<wxButton*>(child)) labels.push_back(b->GetLabelText().utf8_string());
    // In a button label a single & marks the access key, and GetLabelText drops it. The name
    // therefore appears whole, as "Daily & Co", only if its & was escaped when the button was
    // made.
    EXPECT_EQ(labels, (std::vector<std::string>{"Delete feed Daily & Co and the downloads associated with it.",
                                                "Delete feed Daily & Co, but leave the downloads in place.",
                                                "I made a mistake, go back."}));
    EXPECT_EQ(wxWindow::FindFocus(), &screen->keep_downloads_button());
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    screen->go_back();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(state.feeds.contains("k1"));
    EXPECT_TRUE(tree().HasFocus());

    // With a category or nothing selected, the delete screen must not open at all, so the main
    // screen is still on top after the call.
    for (const auto& select_it :
         std::vector<std::function<void()>>{[&] { select_category("rss"); }, [&] { tree().UnselectAll(); }}) {
        select_it();
        main().show_delete_screen();
        EXPECT_TRUE(main_is_on_top()) << "only a feed can be deleted";
    }
}

TEST_F(DeleteFeed, DeletesTheChosenFeedWithOrWithoutItsDownloads) {
    // Two feeds shown by one name, each with its own folder.
    const fs::path first = make_feed("k1", "First title", "Same name");
    const fs::path second = make_feed("k2", "Second title", "Same name");
    open_still();

    select("k2");
    // Keeping the downloads removes the feed's own files, url.dat and info.table, and leaves the
    // folder with the episode. The box names that folder by its full path, which must be the one
    // of k2 although k1 is shown by the same name.
    EXPECT_EQ(delete_selected(&ui::delete_screen::delete_keeping_downloads),
              (std::vector<shown>{{"Success!", "The feed was deleted successfully. The downloads folder can be found at " +
                                                   (second / "downloads").string()}}));
    EXPECT_FALSE(state.feeds.contains("k2"));
    EXPECT_TRUE(fs::exists(second / "downloads" / "episode.mp3"));
    EXPECT_FALSE(fs::exists(second / "url.dat"));
    EXPECT_FALSE(fs::exists(second / "info.table"));
    EXPECT_TRUE(state.feeds.contains("k1"));
    EXPECT_TRUE(fs::exists(first / "url.dat"));
    EXPECT_TRUE(main().panel()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());

    select("k1");
    EXPECT_EQ(delete_selected(&ui::delete_screen::delete_with_downloads),
              (std::vector<shown>{{"Success!", "The feed was deleted successfully."}}));
    // Here the feed's folder goes as a whole, but the save path that held it must remain, even
    // with no feed left in it.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_directory(savepath));
    // The "rss" category has no feed any more and is gone as well, so the root is the only line.
    EXPECT_EQ(tree_lines(), std::vector<std::string>{"Categories."}) << "the last feed leaves the tree";
}

// Neither feed is saved, so no folder exists. Removing everything then reports that some content
// may remain, while keeping the downloads reports plain success. The record is deleted either way.
TEST_F(DeleteFeed, MissingFolderIsPartialOnlyWhenRemovingEverything) {
    state.feeds.put(parsed("k1", "Never saved", "rss"));
    state.feeds.put(parsed("k2", "Never saved either", "rss"));
    open_still();
    select("k1");
    EXPECT_EQ(delete_selected(&ui::delete_screen::delete_with_downloads),
              (std::vector<shown>{{"Success!", "The feed was deleted, but some of the content may not have been removed."}}));
    select("k2");
    const auto boxes = delete_selected(&ui::delete_screen::delete_keeping_downloads);
    ASSERT_EQ(boxes.size(), 1u);
    // A search with rfind from position 0 can match only at the start, so this checks the
    // beginning of the message and leaves out the path after it.
    EXPECT_EQ(boxes[0].message.rfind("The feed was deleted successfully. The downloads folder", 0), 0u);
}

// Gives feeds titles that, read as paths, point at the save path itself, at its parent or at some
// other folder, and deletes each in both ways. The record must go each time, while the files set
// up here must survive.
TEST_F(DeleteFeed, NeverRemovesTheSavePathOrAnythingOutsideIt) {
    const fs::path outside = home.documents() / "outside";
    write_file(outside / "keep.txt", "mine");
    write_file(savepath / "sibling" / "url.dat", "{}");
    std::vector<feed_record> hostile;
    // The key is made from the number of feeds gathered so far, so the six titles get k0 to k5.
    // The titles cannot serve as keys, since one is empty.
    for (const char* title : {"..", ".", "", "a/b", "../outside", " . "})
        hostile.push_back(parsed("k" + std::to_string(hostile.size()), title, "rss"));
    // A feed folder that is a link to a folder elsewhere.
    hostile.push_back(parsed("linked", "Linked", "rss"));
    fs::create_directory_symlink(outside, savepath / "Linked");
    open_still();
    for (const auto& r : hostile) {
        for (auto how : {&ui::delete_screen::delete_keeping_downloads, &ui::delete_screen::delete_with_downloads}) {
            // The first of the two deletions removes the record, so it is put back for the second.
            // The tree must be redrawn after that, or there would be no row to select.
            state.feeds.put(r);
            // The linked feed is not saved, because url.dat would be written through the link into
            // the outside folder.
            if (r.key != "linked") save_feed(state.store, r.key);
            main().redraw_tree();
            select(r.key);
            delete_selected(how);
            EXPECT_FALSE(state.feeds.contains(r.key)) << *r.folder_title;
        }
    }
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(savepath));
    EXPECT_TRUE(fs::exists(savepath / "sibling" / "url.dat"));
    // Looks at the link itself and not at its target, so it shows that the link was left in place,
    // just as keep.txt shows that nothing was removed through it.
    EXPECT_TRUE(fs::is_symlink(savepath / "Linked"));
}

TEST_F(DeleteFeed, ScreenReaderSeesTheScreensControlsNamed) {
    // Set before the window opens. The process id makes the version differ between test processes
    // that run side by side, and the window's title is what the controls are looked up by.
    state.run.version = "actions-" + std::to_string(getpid());
    make_feed("k1", "Daily", "Daily");
    open_still();
    const std::string title = frame->GetTitle().utf8_string();
    for (const char* action : {"Recategorise feed.", "Change feed update regularity.", "Delete."}) {
        select("k1");
        act(action);
        // Lets waiting events run first, so that the new screen is up when its controls are looked
        // for.
        pump_for(200);
        EXPECT_FALSE(main_is_on_top()) << action;
        const auto unnamed = unnamed_focusable_controls(title);
        EXPECT_TRUE(unnamed.empty()) << action << ": " << ::testing::PrintToString(unnamed);
        // Returns to the main screen, whatever was opened, so the next pass can select the feed
        // and start its action from there.
        frame->screens().close_to_bottom();
    }
}

}  // namespace
