// The feed action menu and the per-feed screens it opens, driven through their handlers.
#include "window_fixture.h"

#include <wx/button.h>
#include <wx/menu.h>

#include <unistd.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

using shown = dialog_answers::shown;

// Checks what the feed menu's actions do to a feed in three places: the record in g.feeds, its
// url.dat on disk and what the window shows. A test puts records in the store first, opens the
// window with open_still, selects a tree row, then runs a menu action by its label through act or
// calls a screen's handler through command. Message boxes are answered and collected by
// dialog_answers, so a test can compare them as a list. The handlers work on the current
// selection, so a feed has to be selected before its action runs. The deletion tests use a derived
// fixture that also lays out feed folders on disk.
class FeedActions : public WindowTest {
protected:
    // Reads the file anew on each call, so a test sees what was written and not what is held in
    // memory. The key must still be in g.feeds, because the record found there is dereferenced to
    // get the folder.
    static ordered_json stored(const std::string& key) {
        return ordered_json::parse(wxf::read_whole_file(wxf::feed_folder(*g.feeds.get(key)) / "url.dat"));
    }
    // The answers object lives only for this one action, so the returned list holds just the boxes
    // that this action raised, in order. The on_dialog callback runs for message boxes as well as
    // for prompts, so a callback that wants one kind of dialog must check the type.
    std::vector<shown> act(const std::string& label, std::function<void(wxDialog*)> on_dialog = {},
                           int answer = wxID_OK) {
        dialog_answers answers;
        answers.on_dialog = std::move(on_dialog);
        answers.answer = answer;
        frame->run_action(label);
        return answers.seen;
    }
    // Calls the handler directly with an empty event, so its work is done when this returns and no
    // button or menu has to be found. The screen the handler belongs to must already be open.
    void command(Mywin::command cmd) {
        wxCommandEvent event;
        (frame.get()->*cmd)(event);
    }
    // Takes the first column only, from top to bottom, so comparisons with the result also check
    // the order of the rows.
    std::vector<std::string> rows(listctrl* list) const {
        std::vector<std::string> out;
        for (int i = 0; i < list->GetItemCount(); ++i)
            out.push_back(list->GetTextValue(static_cast<unsigned>(i), 0).utf8_string());
        return out;
    }
    // Opens the main window with its heartbeat stopped, so no check runs behind the test.
    Mywin& open_still() {
        open();
        frame->time_timer->Stop();
        return *frame;
    }
};

TEST_F(FeedActions, MenuOffersTheItemsOfTheSelection) {
    auto plain = parsed("k1", "Plain", "rss");
    auto unseen_blocked = parsed("k2", "Unseen blocked", "rss");
    unseen_blocked.unseen = true;
    unseen_blocked.noupdate = true;
    g.feeds.put(plain);
    g.feeds.put(unseen_blocked);
    g.feeds.put(record("k3", "No cache", "rss", false));  // its parse cannot be read
    open_still();
    // These ten follow the two items that depend on the feed. The unseen flag picks the first
    // label and noupdate the second: k2 has both set and so gets "Mark as read." and "Remove block
    // on updating."
    const std::vector<std::string> rest = {
        "Edit.",          "Rename.",       "Delete.", "Recategorise feed.",
        "View Feed Info", "View Feed Description.", "View Feed Status.",
        "Download entire archive.", "Force update of feed.", "Change feed update regularity."};
    const auto feed_items = [&](const char* first, const char* second) {
        std::vector<std::string> out = {first, second};
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    const std::vector<std::string> list_items = {"Add new feed.", "Add several new feeds.",
                                                 "Import feeds from a .OPML file.", "Save your feeds to a .OPML file."};
    // Each selection is a function because it has to happen inside the loop, right before the
    // labels are read. Made while the table is built, they would leave only the last selection
    // standing.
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
        {"nothing", [&] { frame->feeds->UnselectAll(); }, {}},
    };
    for (const auto& c : cases) {
        c.select_it();
        EXPECT_EQ(frame->action_labels(), c.expected) << c.what;
    }

    // Through the pop-up: ids made once, each choice carried out once.
    std::vector<int> ids;
    // Stands in for the real pop-up: it notes the ids of the items and sends the first one to the
    // frame as if the user had picked it. For a selected feed the first item is the read or unread
    // switch.
    frame->popup = [&](wxMenu& menu) {
        ids.clear();
        for (const auto* item : menu.GetMenuItems()) ids.push_back(item->GetId());
        wxCommandEvent chosen(wxEVT_MENU, ids[0]);
        frame->ProcessWindowEvent(chosen);
    };
    select("k1");
    wxCommandEvent event;
    frame->actionmenu(event);
    EXPECT_TRUE(g.feeds.get("k1")->unseen);
    // A copy, because the next call of the pop-up function clears ids and fills it again. Between
    // the two calls the unseen flag goes from false to true and back to false.
    const auto first_ids = ids;
    frame->actionmenu(event);
    EXPECT_FALSE(g.feeds.get("k1")->unseen);
    EXPECT_EQ(ids, first_ids);
}

TEST_F(FeedActions, ReadBlockAndForceChangeTheRecordAndStoreIt) {
    g.feeds.put(parsed("k1", "Daily", "rss"));
    g.feeds.put(parsed("k2", "Daily", "rss", {{"title", "Daily"}, {"other", 1}}));
    open_still();
    select("k2");  // one display name for two feeds: the selected one is meant
    EXPECT_TRUE(act("Mark as unread.").empty());
    EXPECT_TRUE(g.feeds.get("k2")->unseen);
    EXPECT_FALSE(g.feeds.get("k1")->unseen);
    EXPECT_EQ(stored("k2")["unseen"], true);
    act("Mark as read.");
    EXPECT_EQ(stored("k2")["unseen"], false);

    // Blocking stores twice the current time as last_check, which puts it far in the future. The
    // exact moment is unknown, so it is bracketed: a clock reading 1000 before and 1001 after
    // allows 2000 to 2002.
    const double before = wxf::now();
    EXPECT_EQ(act("Block from updating."), (std::vector<shown>{{"Great!", "The feed will no longer check for updates."}}));
    // A copy of the record as it was when blocked, to compare with after the forced check below.
    const auto blocked = *g.feeds.get("k2");
    EXPECT_TRUE(blocked.noupdate);
    EXPECT_GE(blocked.last_check, before * 2);
    EXPECT_LE(blocked.last_check, wxf::now() * 2);
    // Only the presence of the key is tested, since an unblocked feed has no noupdate key in its
    // file at all, as the check after the removal shows.
    EXPECT_TRUE(stored("k2").contains("noupdate"));
    EXPECT_FALSE(g.feeds.get("k1")->noupdate);

    // A blocked feed gets one check of its own and stays blocked.
    EXPECT_TRUE(act("Force update of feed.").empty());
    // The check runs on a worker, so the record is not read until the workers are done. The forced
    // check must leave the far-off last_check as it was, while a filled last_update_msg tells that
    // it took place.
    ASSERT_TRUE(wait_for_workers());
    EXPECT_TRUE(g.feeds.get("k2")->noupdate);
    EXPECT_EQ(g.feeds.get("k2")->last_check, blocked.last_check);
    EXPECT_FALSE(g.feeds.get("k2")->last_update_msg.empty()) << "the check ran";

    EXPECT_EQ(act("Remove block on updating."),
              (std::vector<shown>{{"Great!", "The feed will now begin to check for updates."}}));
    EXPECT_FALSE(g.feeds.get("k2")->noupdate);
    // Back to zero, or the doubled time from the block would remain in the record.
    EXPECT_EQ(g.feeds.get("k2")->last_check, 0);
    EXPECT_FALSE(stored("k2").contains("noupdate"));

    select("k1");
    act("Force update of feed.");
    EXPECT_EQ(g.feeds.get("k1")->last_check, 0);
    // The timer was stopped by open_still, so finding it running shows that the action started it.
    // It is stopped again to keep further checks from running during the rest of the test.
    EXPECT_TRUE(frame->time_timer->IsRunning());
    frame->time_timer->Stop();

    select_category("rss");
    EXPECT_TRUE(act("Force update of feed.").empty()) << "a category is no feed";
    // The two cases differ: with a category selected the action ends silently, with no selection
    // at all it shows an error box.
    frame->feeds->UnselectAll();
    EXPECT_EQ(act("Force update of feed."), (std::vector<shown>{{"Error.", "Select a feed first."}}));
}

TEST_F(FeedActions, RenameChangesOnlyThisFeedAndNothingWhenCancelled) {
    g.feeds.put(parsed("k1", "News", "rss"));
    g.feeds.put(parsed("k2", "Daily News", "rss"));
    // The name "News" is also the end of "Daily News", so renaming k1 by a plain text replacement
    // would spoil the entry of k2 too. Only "News: Storm" may become "World: Storm".
    const std::vector<recent_item> recent = {{"Daily News: Headline", "k2"}, {"News: Storm", "k1"}};
    g.with_settings([&](settings& s) { s.recentlist = recent; });
    open_still();
    // The rows share one feed and build on each other: "blanks" starts from the name "World" that
    // "renamed" left behind. Changing the order of the rows changes what the later ones expect.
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
        // Taken before the action, since the prompt must offer the name the feed has at that
        // moment.
        const std::string before = g.feeds.get("k1")->show_as;
        std::string offered;
        const auto boxes = act(
            "Rename.",
            [&](wxDialog* d) {
                auto* q = dynamic_cast<mkm*>(d);
                if (!q) return;  // the message box that follows
                offered = q->GetValue().utf8_string();
                q->SetValue(wxString::FromUTF8(c.typed));
            },
            c.answer);
        // The first box is the name prompt itself, checked by its caption below. What follows it
        // are the messages, such as the one that refuses an empty name.
        EXPECT_EQ(std::vector<shown>(boxes.begin() + 1, boxes.end()), c.boxes) << c.what;
        EXPECT_EQ(boxes[0].caption, "Please enter the new name for this feed.") << c.what;
        EXPECT_EQ(g.feeds.get("k1")->show_as, c.show_as) << c.what;
        EXPECT_EQ(g.setting(&settings::recentlist), c.recent) << c.what;
        EXPECT_EQ(g.feeds.get("k1")->title, "News") << "the folder stays";
        EXPECT_EQ(offered, before) << c.what;
    }
    EXPECT_EQ(stored("k1")["show_as"], "  ");
    EXPECT_TRUE(frame->feeds->find_label("  ").IsOk());
    // The list on the window runs the other way round from the stored one: the entry of k1 is last
    // in recentlist and shows in row 0.
    EXPECT_EQ(frame->recentchanges->GetTextValue(0, 0), "  : Storm");
}

TEST_F(FeedActions, DescriptionTakesTheDescriptionThenTheSummaryThenTheSubtitle) {
    // Each feed lacks one more source than the one before. A null description counts as missing,
    // so "s" falls through to "Sum", and "t" shows its subtitle without the markup, as "Sub".
    g.feeds.put(parsed("d", "D", "rss", {{"title", "D"}, {"description", "Desc"}, {"summary", "Sum"}}));
    g.feeds.put(parsed("s", "S", "rss", {{"title", "S"}, {"description", nullptr}, {"summary", "Sum"}}));
    g.feeds.put(parsed("t", "T", "rss", {{"title", "T"}, {"subtitle", "<b>Sub</b>"}}));
    g.feeds.put(parsed("n", "N", "rss", {{"title", "N"}}));
    g.feeds.put(record("p", "P", "rss", false));  // only the placeholder parse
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
        // The view must exist exactly when a text is expected. The placeholder feed "p" gets
        // neither a view nor a box, unlike "n", which has a real parse without any of the three
        // texts.
        EXPECT_EQ(bool(frame->htmlw), c.text != nullptr) << c.key;
        if (!frame->htmlw) continue;
        EXPECT_EQ(frame->html->GetValue(), c.text);
        command(&Mywin::endhtml);
    }
    select("d");
    act("View Feed Info");
    ASSERT_TRUE(frame->panel3);
    // The rows come in alphabetical order of their names, although the record was given its title
    // first.
    EXPECT_EQ(rows(frame->results2), (std::vector<std::string>{"description: Desc", "summary: Sum", "title: D"}));
    command(&Mywin::endfeedinfo);
}

TEST_F(FeedActions, CategoryScreenStoresTheChosenOrNewCategory) {
    g.feeds.put(parsed("k1", "Daily", "rss"));
    g.feeds.put(parsed("k2", "Other", "News"));
    g.feeds.put(parsed("k3", "Third", "comedy"));
    g.feeds.put(parsed("k4", "Broken", "error"));
    open_still();
    select("k1");
    act("Recategorise feed.");
    ASSERT_TRUE(frame->temp);
    // The list joins the categories of the stored feeds with "favorite" and "podcast", which no
    // feed here was given. Capitals sort before small letters, so "News" leads, and "new..." is
    // placed last, outside the sorting.
    EXPECT_EQ(rows(frame->info1),
              (std::vector<std::string>{"News", "comedy", "error", "favorite", "podcast", "rss", "new..."}));
    EXPECT_EQ(frame->info1->GetSelectedRow(), 0) << "the first row, whatever the feed's category";
    EXPECT_EQ(frame->info1->GetName(), "type Selection.");
    EXPECT_FALSE(frame->tman->IsEnabled());
    EXPECT_EQ(frame->tman->GetName(), "category Name.");
    EXPECT_EQ(frame->GetMenuBar(), nullptr);

    // A row stores at once.
    frame->info1->focus_row(4);
    // Counted from zero, row 4 of the list above is "podcast". A different set of feeds in this
    // test would shift the rows.
    command(&Mywin::savetype);
    EXPECT_FALSE(frame->temp);
    EXPECT_EQ(g.feeds.get("k1")->type, "podcast");
    EXPECT_EQ(stored("k1")["type"], "podcast");
    EXPECT_EQ(frame->GetMenuBar(), frame->menub);
    EXPECT_TRUE(frame->feeds->HasFocus());

    // A new name: blanks alone are refused, blanks around a name are kept.
    const struct {
        const char* typed;
        std::vector<shown> boxes;
        std::string type;
    } cases[] = {
        {"   ", {{"Warning.", "When selecting the new option, the new name field is required."}}, "podcast"},
        {" Science ", {}, " Science "},
    };
    for (const auto& c : cases) {
        select("k1");
        act("Recategorise feed.");
        // The name field starts disabled, and this handler enables it for typing a new category.
        command(&Mywin::newsit);
        EXPECT_TRUE(frame->tman->IsEnabled());
        frame->tman->ChangeValue(c.typed);
        dialog_answers answers;
        command(&Mywin::savetype);
        EXPECT_EQ(answers.seen, c.boxes) << c.typed;
        EXPECT_EQ(g.feeds.get("k1")->type, c.type) << c.typed;
        // A refused name leaves the screen open, so it has to be closed before the next round
        // selects in the tree again. After a successful save it is already gone.
        if (frame->temp) command(&Mywin::canceltype);
    }
    EXPECT_TRUE(frame->feeds->find_feed("k1").IsOk());
    // The new category has become the parent node of the feed in the tree, with the blanks around
    // its name kept.
    EXPECT_EQ(feed_tree::label_of(frame->feeds->GetModel()->GetParent(frame->feeds->find_feed("k1"))), " Science ");

    select("k1");
    act("Recategorise feed.");
    // Puts the focus on another category, "News", so that Cancel has a choice to discard.
    frame->info1->focus_row(0);
    command(&Mywin::canceltype);
    EXPECT_EQ(g.feeds.get("k1")->type, " Science ");
    EXPECT_TRUE(frame->panel->IsShown());
}

TEST_F(FeedActions, IntervalScreenStoresTheFocusedRowsSeconds) {
    auto odd = parsed("k2", "Odd interval", "rss");
    odd.checklimit = 1234;
    g.feeds.put(parsed("k1", "Daily", "rss"));
    g.feeds.put(odd);
    open_still();
    select("k1");
    act("Change feed update regularity.");
    ASSERT_TRUE(frame->times);
    EXPECT_EQ(rows(frame->times).size(), 11u);
    EXPECT_EQ(frame->times->GetName(), "How often should I check for updates on this feed?");
    EXPECT_EQ(frame->times->GetSelectedRow(), 7) << "2 hourly";
    // Kept to show that saving an interval leaves the time of the last check alone.
    const double due = g.feeds.get("k1")->last_check;
    // Rows count from zero and the values are seconds: row 0 is one minute, row 8 twelve hours,
    // row 9 a day and row 10 a week.
    const struct {
        int row;
        long long seconds;
    } cases[] = {{9, 86400}, {8, 43200}, {10, 604800}, {0, 60}};
    for (const auto& c : cases) {
        // The first round uses the screen opened above. Saving closes it, so each later round has
        // to select the feed and open it again.
        if (!frame->times) {
            select("k1");
            act("Change feed update regularity.");
        }
        frame->times->focus_row(c.row);
        command(&Mywin::saver);
        EXPECT_FALSE(frame->panel2);
        EXPECT_EQ(g.feeds.get("k1")->checklimit, c.seconds);
        EXPECT_EQ(stored("k1")["checklimit"], c.seconds) << "kept over a restart";
        EXPECT_EQ(g.feeds.get("k1")->last_check, due);
    }

    // An interval outside the table starts on the nearest row; Cancel keeps it.
    select("k2");
    act("Change feed update regularity.");
    // The stored 1234 seconds lie 334 from the 900 of this row. The row is only where the focus
    // starts: after Cancel the record must still say 1234 and not 900.
    EXPECT_EQ(frame->times->GetSelectedRow(), 4) << "every 15 minutes";
    command(&Mywin::endsettings);
    EXPECT_FALSE(frame->panel2);
    EXPECT_EQ(g.feeds.get("k2")->checklimit, 1234);
    EXPECT_TRUE(frame->panel->IsShown());

    frame->feeds->UnselectAll();
    EXPECT_EQ(act("Change feed update regularity."), (std::vector<shown>{{"Error.", "Select a feed first."}}));
    EXPECT_FALSE(frame->panel2);
}

// Adds feeds that have real folders, and a helper that goes through the confirmation screen to one
// of its two ways of deleting.
class DeleteFeed : public FeedActions {
protected:
    // A feed folder as the store keeps it, with one episode.
    fs::path make_feed(const std::string& key, const std::string& title, const std::string& show_as) {
        // The folder follows the title and not show_as, so two feeds may share a shown name and
        // still have separate folders. The record goes into the store before savefeed, which is
        // given only the key.
        auto r = parsed(key, title, "rss");
        r.show_as = show_as;
        g.feeds.put(r);
        wxf::savefeed(key);
        write_file(wxf::feed_folder(r) / "downloads" / "episode.mp3", "audio");
        write_file(wxf::feed_folder(r) / "info.table", "{}");
        return wxf::feed_folder(r);
    }
    // Opens the confirmation screen for the selected feed and then calls the handler passed in.
    // The collecting of boxes starts only once the screen is up, so the result holds what the
    // deletion itself reported.
    std::vector<shown> delete_selected(Mywin::command how) {
        wxCommandEvent event;
        frame->confirmscreen(event);
        EXPECT_TRUE(frame->panel2);
        dialog_answers answers;
        command(how);
        return answers.seen;
    }
};

TEST_F(DeleteFeed, ScreenNamesTheFeedAndFocusesKeepingTheDownloads) {
    // The ampersand matters: in a wxWidgets label a single one marks a shortcut letter and is
    // dropped from the label text, so the name appears whole only if it was escaped for the
    // buttons.
    make_feed("k1", "Daily & Co", "Daily & Co");
    open_still();
    select("k1");
    wxCommandEvent event;
    frame->confirmscreen(event);
    ASSERT_TRUE(frame->panel2);
    std::vector<std::string> labels;
    for (auto* child : frame->panel2->GetChildren())
        if (auto* b = dynamic_cast<wxButton*>(child)) labels.push_back(b->GetLabelText().utf8_string());
    EXPECT_EQ(labels, (std::vector<std::string>{"Delete feed Daily & Co and the downloads associated with it.",
                                                "Delete feed Daily & Co, but leave the downloads in place.",
                                                "I made a mistake, go back."}));
    EXPECT_EQ(wxWindow::FindFocus(), frame->browse2);
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    command(&Mywin::enddelete);
    EXPECT_FALSE(frame->panel2);
    EXPECT_TRUE(g.feeds.contains("k1"));
    EXPECT_TRUE(frame->feeds->HasFocus());

    for (const auto& select_it : std::vector<std::function<void()>>{[&] { select_category("rss"); },
                                                                      [&] { frame->feeds->UnselectAll(); }}) {
        select_it();
        frame->confirmscreen(event);
        EXPECT_FALSE(frame->panel2) << "only a feed can be deleted";
    }
}

TEST_F(DeleteFeed, DeletesTheChosenFeedWithOrWithoutItsDownloads) {
    // Two feeds shown by one name, each with its own folder.
    const fs::path first = make_feed("k1", "First title", "Same name");
    const fs::path second = make_feed("k2", "Second title", "Same name");
    open_still();

    // The handler deletefeed2 keeps the downloads folder and removes the feed's own files, url.dat
    // and info.table. Its message names the path where the downloads remain. The other feed of the
    // same shown name must stay untouched.
    select("k2");
    EXPECT_EQ(delete_selected(&Mywin::deletefeed2),
              (std::vector<shown>{{"Success!", "The feed was deleted successfully. The downloads folder can be found at " +
                                                   (second / "downloads").string()}}));
    EXPECT_FALSE(g.feeds.contains("k2"));
    EXPECT_TRUE(fs::exists(second / "downloads" / "episode.mp3"));
    EXPECT_FALSE(fs::exists(second / "url.dat"));
    EXPECT_FALSE(fs::exists(second / "info.table"));
    EXPECT_TRUE(g.feeds.contains("k1"));
    EXPECT_TRUE(fs::exists(first / "url.dat"));
    EXPECT_TRUE(frame->panel->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), frame->menub);

    // The handler deletefeed removes the whole folder, downloads included, but the save path above
    // it stays even when its last feed is gone.
    select("k1");
    EXPECT_EQ(delete_selected(&Mywin::deletefeed), (std::vector<shown>{{"Success!", "The feed was deleted successfully."}}));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_directory(savepath));
    EXPECT_EQ(tree_lines(), std::vector<std::string>{"Categories."}) << "the last feed leaves the tree";
}

TEST_F(DeleteFeed, MissingFolderIsPartialOnlyWhenRemovingEverything) {
    // Stored in memory only, without savefeed, so there is no folder to remove. The record still
    // goes, but deletefeed reports a partial result, while deletefeed2 reports plain success.
    g.feeds.put(parsed("k1", "Never saved", "rss"));
    g.feeds.put(parsed("k2", "Never saved either", "rss"));
    open_still();
    select("k1");
    EXPECT_EQ(delete_selected(&Mywin::deletefeed),
              (std::vector<shown>{{"Success!", "The feed was deleted, but some of the content may not have been removed."}}));
    select("k2");
    const auto boxes = delete_selected(&Mywin::deletefeed2);
    ASSERT_EQ(boxes.size(), 1u);
    // Finding the text at position 0 means the message starts with it. The path that follows is
    // not compared.
    EXPECT_EQ(boxes[0].message.rfind("The feed was deleted successfully. The downloads folder", 0), 0u);
}

TEST_F(DeleteFeed, NeverRemovesTheSavePathOrAnythingOutsideIt) {
    const fs::path outside = home.documents() / "outside";
    write_file(outside / "keep.txt", "mine");
    // A folder within the save path that belongs to none of the feeds below, so it has to survive
    // their deletion just like the one outside.
    write_file(savepath / "sibling" / "url.dat", "{}");
    // Taken as plain path parts, "." and an empty title would mean the save path itself, ".." its
    // parent, and "../outside" a folder next to it.
    std::vector<feed_record> hostile;
    for (const char* title : {"..", ".", "", "a/b", "../outside", " . "})
        hostile.push_back(parsed("k" + std::to_string(hostile.size()), title, "rss"));
    // A feed folder that is a link to a folder elsewhere.
    hostile.push_back(parsed("linked", "Linked", "rss"));
    // The link has the name that the folder of the feed "Linked" would have. Deleting that feed
    // must leave both the link and the files behind it in place.
    fs::create_directory_symlink(outside, savepath / "Linked");
    open_still();
    for (const auto& r : hostile) {
        for (Mywin::command how : {&Mywin::deletefeed2, &Mywin::deletefeed}) {
            // Each feed is deleted twice, first keeping the downloads and then with everything, so
            // its record has to be put back before the second pass. The tree is refilled as well,
            // or select would have no row for the key.
            g.feeds.put(r);
            // The linked feed is not saved, so the test itself writes nothing through the link.
            if (r.key != "linked") wxf::savefeed(r.key);
            frame->fillfeeds();
            select(r.key);
            delete_selected(how);
            // The record must go in each case, even where the files on disk have to be left alone.
            EXPECT_FALSE(g.feeds.contains(r.key)) << *r.title;
        }
    }
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(savepath));
    EXPECT_TRUE(fs::exists(savepath / "sibling" / "url.dat"));
    EXPECT_TRUE(fs::is_symlink(savepath / "Linked"));
}

TEST_F(DeleteFeed, ScreenReaderSeesTheScreensControlsNamed) {
    // The process id makes this string differ between test runs that are alive together. It is set
    // before the window opens, and the window's title is then used to look up its controls.
    g.version = "actions-" + std::to_string(getpid());
    make_feed("k1", "Daily", "Daily");
    open_still();
    const std::string title = frame->GetTitle().utf8_string();
    const struct {
        const char* what;
        std::function<void()> show, leave;
    } screens[] = {
        {"category", [&] { act("Recategorise feed."); }, [&] { command(&Mywin::canceltype); }},
        {"interval", [&] { act("Change feed update regularity."); }, [&] { command(&Mywin::endsettings); }},
        {"delete", [&] { act("Delete."); }, [&] { command(&Mywin::enddelete); }},
    };
    for (const auto& s : screens) {
        select("k1");
        s.show();
        // Gives the new screen time to appear to the accessibility side before its controls are
        // queried.
        pump_for(200);
        const auto unnamed = unnamed_focusable_controls(title);
        EXPECT_TRUE(unnamed.empty()) << s.what << ": " << ::testing::PrintToString(unnamed);
        // Returns to the main window, where the next round needs the tree to select the feed
        // again.
        s.leave();
    }
}

}  // namespace
