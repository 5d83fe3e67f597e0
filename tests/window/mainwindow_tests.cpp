// The main window: its tree, menus, screens, heartbeat, loader and closing.
#include "window_fixture.h"

#include "loopback_server.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <cstdio>
#include <future>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

// Drives a real main window over the shared state g and compares what it shows and does with fixed
// expectations. A test usually fills g.feeds or the settings, calls open(), and then reads the
// controls through frame. Changes made to g after that reach the screen through a direct
// fillfeeds() call or through the window's own timer, which the tests wait for with pump_until.
// Dialogs are answered by a dialog_answers object for as long as it is in scope, and closing the
// window lands in exit_status instead of ending the process.
class MainWindow : public WindowTest {};

std::string read(const fs::path& p) { return wxf::read_whole_file(p); }

}  // namespace

TEST_F(MainWindow, TreeShowsCategoriesAndFeedsInByteOrderKeepingEachKey) {
    g.feeds.put(record("k1", "zebra", "rss"));
    g.feeds.put(record("k2", "Apple", "rss"));
    g.feeds.put(record("k3", "Talk", "podcast"));
    g.feeds.put(record("k4", "Old", std::nullopt));         // older record without a category
    g.feeds.put(record("k5", "Broken", "error"));
    g.feeds.put(record("k6", "Not loaded", "rss", false));  // no parse yet
    g.feeds.put(record("k7", "apple", "rss"));
    g.feeds.put(record("k8", "Apple", "rss"));  // the same name twice: both shown, table order kept
    open();
    // Byte order puts capitals before small letters, so Apple (0x41) comes before apple (0x61),
    // and both before zebra. k6 is stored as rss but has no parse, so it moves under error with a
    // label built from its key. That label starts with E and therefore follows Broken. k4 has no
    // type and falls under unknown.
    EXPECT_EQ(tree_lines(), (std::vector<std::string>{
                                "Categories.",
                                "  error",
                                "    Broken <k5>",
                                "    ERROR: Unavailable: k6 <k6>",
                                "  podcast",
                                "    Talk <k3>",
                                "  rss",
                                "    Apple <k2>",
                                "    Apple <k8>",
                                "    apple <k7>",
                                "    zebra <k1>",
                                "  unknown",
                                "    Old <k4>",
                            }));
    // Covers the root as well as the categories, since both are containers in the model.
    for (const auto& item : frame->feeds->items()) {
        if (frame->feeds->GetModel()->IsContainer(item)) {
            EXPECT_TRUE(frame->feeds->IsExpanded(item));
        }
    }
    EXPECT_TRUE(frame->feeds->HasFocus());
}

// Both feeds carry the same label, so only the key can tell which one was selected.
TEST_F(MainWindow, RedrawKeepsTheSelectedFeedByItsKey) {
    g.feeds.put(record("k1", "Same name", "rss"));
    g.feeds.put(record("k2", "Same name", "rss"));
    open();
    frame->feeds->focus_item(frame->feeds->find_feed("k2"));
    // The redraw moves everything around the selection: Another sorts ahead of Same name, and k2
    // changes from rss to podcast. A selection restored by row or by parent category would miss
    // it.
    g.feeds.put(record("k0", "Another", "rss"));
    g.feeds.update("k2", [](feed_record& r) { r.type = "podcast"; });
    frame->fillfeeds();
    // The selected item and the current item, which has the keyboard focus, are separate in
    // wxDataViewCtrl, so the redraw has to restore both.
    EXPECT_EQ(feed_tree::key_of(frame->feeds->GetSelection()), "k2");
    EXPECT_EQ(feed_tree::key_of(frame->feeds->GetCurrentItem()), "k2");

    // A selected category, or a feed that is gone, brings the root back.
    const struct {
        const char* what;
        std::function<wxDataViewItem()> select;
    } cases[] = {
        {"category", [&] { return frame->feeds->GetModel()->GetParent(frame->feeds->find_feed("k1")); }},
        {"deleted feed", [&] {
             // k0 leaves the table while the tree is not yet redrawn, so the selection stands on a
             // feed that the following fillfeeds no longer finds.
             g.feeds.erase("k0");
             return frame->feeds->find_feed("k0");
         }},
    };
    for (const auto& c : cases) {
        frame->feeds->focus_item(c.select());
        // Each round adds a feed under a new key, such as kcategory, so the redraw has a changed
        // table to show.
        g.feeds.put(record("k" + std::string(c.what), c.what, "rss"));
        frame->fillfeeds();
        EXPECT_EQ(frame->feeds->GetSelection(), frame->feeds->root()) << c.what;
    }
}

TEST_F(MainWindow, EmptyTableDrawsTheRootAlone) {
    g.feeds.put(record("k1", "Daily", "rss"));
    open();
    // The feed is erased after opening, so the redraw has to clear a tree that was already filled,
    // including the rss category that lost its last feed.
    g.feeds.erase("k1");
    frame->fillfeeds();
    EXPECT_EQ(tree_lines(), std::vector<std::string>{"Categories."});
}

TEST_F(MainWindow, DnameSelectsTheNamedFeed) {
    g.feeds.put(record("k1", "First", "rss"));
    open();
    g.feeds.put(record("k2", "Added", "podcast"));
    // The argument is matched against the name shown in the tree, not the key. k2 was added after
    // the window opened, so this same call must both draw the feed and select it.
    frame->fillfeeds("Added");
    EXPECT_EQ(feed_tree::key_of(frame->feeds->GetSelection()), "k2");
}

TEST_F(MainWindow, MenuBarHasTheMenusAndItemsInOrder) {
    open();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar, frame->menub);
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"Feeds.",
         {"Add Feed.", "Import feeds from a .OPML file.", "Save your feeds to a .OPML file.", "View Downloads.",
          "Save your feeds to a .TXT file.", "Exit"}},
        {"Utilities.",
         {"Feed builder.", "Search for a podcast in the podcast index.", "Search for a feed on feedly.com",
          "Add the top podcasts chart from apple for a country.", "Settings.", "Keyboard."}},
        {"Quillet RSS.", {"Open ReadMe.", "Morvane on the web.", "Make a suggestion or report a bug."}},
    };
    // Stops the test on a mismatch, because the loop below uses the expected count to index the
    // real menus.
    ASSERT_EQ(bar->GetMenuCount(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(bar->GetMenuLabelText(m).utf8_string(), expected[m].first);
        std::vector<std::string> items;
        // GetItemLabel returns the raw label, with any mnemonic mark or accelerator text after a
        // tab, whereas GetMenuLabelText above strips them. An item that gained a shortcut in its
        // label would therefore fail here.
        for (const auto* item : bar->GetMenu(m)->GetMenuItems()) items.push_back(item->GetItemLabel().utf8_string());
        EXPECT_EQ(items, expected[m].second);
    }
}

TEST_F(MainWindow, MenuItemsReachTheirCommands) {
    open();
    // FindMenuItem needs the menu title as well as the item label. Of the labels looked up here
    // only Exit sits under Feeds, so the lambda sends the others to Utilities.
    const auto item_id = [&](const char* label) { return frame->menub->FindMenuItem(label == std::string("Exit") ? "Feeds." : "Utilities.", label); };
    {
        dialog_answers answers;
        // An event carrying the item's id takes the same route as a click, without opening the
        // menu on screen.
        wxCommandEvent settings_item(wxEVT_MENU, item_id("Settings."));
        frame->ProcessWindowEvent(settings_item);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].caption, "Not available.");
        EXPECT_EQ(answers.seen[0].message, "This function is not available yet.");
    }
    wxCommandEvent exit_item(wxEVT_MENU, item_id("Exit"));
    frame->ProcessWindowEvent(exit_item);
    EXPECT_EQ(exit_status, 0);
}

TEST_F(MainWindow, AcceleratorTableHasTheMainKeysInOrder) {
    using K = Mywin::main_key;
    // Gives the shared handler the exact member pointer type once, so the rows below can name it
    // briefly.
    const Mywin::command na = &Mywin::not_available;
    const std::vector<K> expected = {
        {wxACCEL_ALT, 'H', &Mywin::altf},
        {wxACCEL_ALT, 'Q', &Mywin::endit},
        {wxACCEL_CTRL, 'R', &Mywin::do_refresh},
        {wxACCEL_ALT, 'A', &Mywin::actionmenu},
        {wxACCEL_ALT, 'S', na},
        {wxACCEL_CTRL, 'H', &Mywin::hide_screen},
        {wxACCEL_CTRL, 'N', na},
        {wxACCEL_CTRL, 'S', na},
        {wxACCEL_ALT, 'X', na},
        {wxACCEL_ALT, 'B', na},
        {wxACCEL_ALT, '1', &Mywin::favorite},
        {wxACCEL_ALT, '2', &Mywin::unfavorite},
        {wxACCEL_CTRL, 'D', na},
        {wxACCEL_CTRL, 'E', na},
        {wxACCEL_CTRL, 'I', na},
        {wxACCEL_CTRL, 'U', &Mywin::jumptounseen},
        {wxACCEL_NORMAL, WXK_F5, &Mywin::refresh_feeds},
    };
    const auto& keys = Mywin::main_keys();
    // The loop reads expected[i] for every real key, so a longer real table has to stop the test
    // here.
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The flags matter as much as the letter: Alt+H runs altf, while Ctrl+H runs hide_screen.
        EXPECT_EQ(keys[i].flags, expected[i].flags) << i;
        EXPECT_EQ(keys[i].key, expected[i].key) << i;
        EXPECT_TRUE(keys[i].cmd == expected[i].cmd) << i;
    }
}

TEST_F(MainWindow, AnotherScreenTakesTheMenuBarOffAndTomainPutsItBack) {
    open();
    wxMenuBar* bar = frame->menub;
    // Repeats by hand the steps for leaving the main screen: hide its panel, create panel2 as a
    // child of the frame, drop the accelerators, and then call showpanel.
    frame->panel->Hide();
    frame->panel2 = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    new wxButton(frame->panel2, wxID_ANY, "Back.", wxDefaultPosition, wxSize(120, 40));
    frame->SetAcceleratorTable(wxNullAcceleratorTable);
    frame->showpanel(frame->panel2);
    // The bar is only detached here, not deleted. The frame keeps it in menub, and the check after
    // tomain expects the very same pointer to be back.
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(frame->panel2->IsShown());

    // Stopped on purpose, so that finding it running afterwards proves that tomain started it. The
    // null accelerator table set above serves the same end.
    frame->time_timer->Stop();
    wxCommandEvent back;
    frame->tomain(back);
    EXPECT_EQ(frame->panel2, nullptr);
    EXPECT_TRUE(frame->panel->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), bar);
    EXPECT_TRUE(frame->GetAcceleratorTable()->IsOk());
    EXPECT_TRUE(frame->time_timer->IsRunning());
    EXPECT_EQ(frame->time_timer->GetInterval(), 1000);
}

TEST_F(MainWindow, TimerStartWhileRunningKeepsItsInterval) {
    open();
    Timer timer(frame);
    timer.Start(1000);
    // A plain wxTimer would restart with 500 ms here. This one ignores a start while it is
    // running, so the interval stays 1000 until Stop() has been called.
    timer.Start(500);
    EXPECT_EQ(timer.GetInterval(), 1000);
    timer.Stop();
    // A second Stop() must do no harm, and the timer must still accept a new interval after it.
    timer.Stop();
    timer.Start(500);
    EXPECT_EQ(timer.GetInterval(), 500);
    EXPECT_FALSE(timer.IsOneShot());
}

TEST_F(MainWindow, AskReturnsTheTypedTextOrNothingWhenCancelled) {
    open();
    const struct {
        const char* default_value;
        const char* typed;  // nullptr: untouched
        int answer;
        // An empty optional means cancelled, which keeps that answer apart from any text. In the
        // third case Daily World is typed and then dropped because the answer is cancel.
        std::optional<std::string> result;
    } cases[] = {
        {"Daily News", nullptr, wxID_OK, "Daily News"},
        {"Daily News", "Daily World", wxID_OK, "Daily World"},
        {"Daily News", "Daily World", wxID_CANCEL, std::nullopt},
        {"", nullptr, wxID_CANCEL, std::nullopt},
    };
    for (const auto& c : cases) {
        dialog_answers answers;
        answers.answer = c.answer;
        std::string shown_value;
        // Runs inside the hook's Enter, before ask gets its answer, so setting the value here
        // counts as typing. A failed ASSERT_TRUE leaves only this lambda, and the test itself goes
        // on.
        answers.on_dialog = [&](wxDialog* d) {
            auto* q = dynamic_cast<mkm*>(d);
            ASSERT_TRUE(q);
            shown_value = q->GetValue().utf8_string();
            if (c.typed) q->SetValue(wxString::FromUTF8(c.typed));
        };
        EXPECT_EQ(frame->ask("New name.", wxString::FromUTF8(c.default_value)), c.result);
        // The value is read before any typing, so this checks that the default was offered even
        // where it was replaced or the dialog was cancelled.
        EXPECT_EQ(shown_value, c.default_value);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].caption, "New name.");
    }
}

TEST_F(MainWindow, HeartbeatWritesTheStatusLineAndRedrawsOnRefresh) {
    g.feeds.put(record("k1", "Daily", "rss"));
    open();
    ASSERT_TRUE(pump_until([&] { return frame->t1->GetValue().StartsWith("Next feed update at "); }, 3000))
        << frame->t1->GetValue();
    // The test changes only the record and raises the flag. It never calls fillfeeds, so the new
    // label can appear only if the running window notices g.refresh.
    g.feeds.update("k1", [](feed_record& r) { r.show_as = "Daily Renamed"; });
    g.refresh = 1;
    // IsOk() comes first, so that label_of is never asked about a feed the tree does not hold.
    ASSERT_TRUE(pump_until([&] { return frame->feeds->find_feed("k1").IsOk() &&
                                        feed_tree::label_of(frame->feeds->find_feed("k1")) == "Daily Renamed"; },
                           3000));
    // The flag has to be lowered by whoever handles it, otherwise the tree would be redrawn again
    // on later ticks.
    EXPECT_EQ(g.refresh.load(), 0);
    EXPECT_TRUE(frame->time_timer->IsRunning());
}

TEST_F(MainWindow, RecentListShowsTheNewestFirstWithItsKey) {
    // The settings keep the oldest entry first and the list shows them reversed: entry 1, New:
    // second, becomes row 0. key_at has to follow the same reversal, or a row would open the wrong
    // feed.
    g.with_settings([](settings& s) {
        s.recentlist = {{"Old: first", "k1"}, {"New: second", "k2"}};
    });
    open();
    auto* list = frame->recentchanges;
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetTextValue(0, 0), "New: second");
    EXPECT_EQ(list->key_at(0), "k2");
    EXPECT_EQ(list->key_at(1), "k1");
    EXPECT_EQ(list->GetSelectedRow(), 0);
    EXPECT_EQ(list->GetName(), "Recently Updated Feeds.");
}

TEST_F(MainWindow, HidingWithoutATrayKeepsTheWindowReachable) {
    open();
    wxCommandEvent hide;
    // Where a tray exists the window is really hidden, so the expected value below depends on the
    // platform the test runs on.
    frame->hide_screen(hide);
    // Minimised, not hidden: without a tray icon nothing else could bring it back.
    EXPECT_EQ(frame->IsShown(), !wxTaskBarIcon::IsAvailable());
}

TEST_F(MainWindow, SecondStartShowsTheHiddenWindow) {
    open();
    frame->Hide();
    // Stands in for the second start. The running window must both show itself and delete the
    // file, so that one signal is acted on once.
    write_file(g.checkfile, "hi");
    ASSERT_TRUE(pump_until([&] { return frame->IsShown() && !fs::exists(g.checkfile); }, 3000));
}

TEST_F(MainWindow, ClosingSavesRemovesTheInstanceFilesAndExits) {
    // Gives the settings a recognisable text. Finding it in the file after closing shows that the
    // settings in memory were written out.
    g.with_settings([](settings& s) { s.recentlist = {{"Daily: new", "k1"}}; });
    write_file(g.pidfile, "123");
    write_file(g.checkfile, "hi");
    open();
    EXPECT_TRUE(frame->Close());
    EXPECT_EQ(exit_status, 0);
    EXPECT_FALSE(fs::exists(g.pidfile));
    EXPECT_FALSE(fs::exists(g.checkfile));
    EXPECT_NE(read(g.settingspath).find("Daily: new"), std::string::npos);
    // Read before the event loop runs again: a closed top-level window is deleted later, so the
    // frame and its timer still exist at this point.
    EXPECT_FALSE(frame->time_timer->IsRunning());
    // frame is a weak reference that becomes null once the pending deletion has been carried out.
    pump_until([&] { return !frame; }, 2000);
    EXPECT_FALSE(frame) << "the frame is destroyed";
}

TEST_F(MainWindow, ClosingRecreatesAMissingSavePath) {
    open();
    // Removes the whole documents folder, which holds the settings file as well as the save path,
    // so closing has to create more than one level again.
    fs::remove_all(savepath.parent_path());
    frame->Close();
    EXPECT_EQ(exit_status, 0);
    EXPECT_TRUE(fs::is_directory(savepath));
}

// A save path that cannot be made, or settings that cannot be written, leave the
// user the choice: stay with everything as it was, or close without saving.
TEST_F(MainWindow, ClosingThatCannotSaveAsksAndCanStayOpen) {
    // A regular file where a folder is needed makes any path below it impossible to create,
    // whatever rights the test runs with.
    const fs::path blocker = home.documents() / "a file";
    write_file(blocker, "not a folder");
    const settings good_settings = g.settings_copy();
    const fs::path good_settingspath = g.settingspath;
    const struct {
        const char* what;
        std::function<void()> break_it;
        std::string caption;
        std::string message_start;
    } cases[] = {
        {"save path",
         [&] { g.with_settings([&](settings& s) { s.savepath = (blocker / "rss data").string(); }); },
         "Critical Error!",
         "The path " + (blocker / "rss data").string() + " could not be created. Your data is not being saved."},
        {"settings file", [&] { g.settingspath = blocker / "settings.dat"; }, "Error!",
         "Your settings could not be saved"},
    };
    for (const auto& c : cases) {
        // Both values are restored before the next one is broken, so the settings file case does
        // not inherit the bad save path of the first.
        g.with_settings([&](settings& s) { s = good_settings; });
        g.settingspath = good_settingspath;
        // The previous round ended with status 0 and removed the pid file. Both are set up again,
        // or the checks after the No answer would look at leftovers.
        exit_status.reset();
        write_file(g.pidfile, "123");
        c.break_it();
        open();
        {
            dialog_answers answers;
            answers.answer = wxID_NO;
            EXPECT_FALSE(frame->Close()) << c.what;
            ASSERT_EQ(answers.seen.size(), 1u) << c.what;
            EXPECT_EQ(answers.seen[0].caption, c.caption);
            // rfind with position 0 tests only the start of the message, which leaves the wording
            // after it free.
            EXPECT_EQ(answers.seen[0].message.rfind(c.message_start, 0), 0u) << answers.seen[0].message;
        }
        // After No nothing may have been taken down yet: the pid file, the tray icon and the timer
        // all have to survive the refused close.
        EXPECT_FALSE(exit_status) << c.what;
        EXPECT_TRUE(fs::exists(g.pidfile)) << c.what;
        EXPECT_TRUE(frame->IsShown()) << c.what;
        EXPECT_TRUE(frame->taskbaricon) << c.what;
        EXPECT_TRUE(frame->time_timer->IsRunning()) << c.what;
        {
            dialog_answers answers;
            // The cause is still in place, so Yes has to close the same window without a
            // successful save.
            answers.answer = wxID_YES;
            EXPECT_TRUE(frame->Close()) << c.what;
        }
        EXPECT_EQ(exit_status, 0) << c.what;
        EXPECT_FALSE(fs::exists(g.pidfile)) << c.what;
        // The old frame must be gone before the next round, because open() points the weak
        // reference at a new one.
        pump_until([&] { return !frame; }, 2000);
    }
}

TEST_F(MainWindow, LoaderReadsCachedFeedsAndRaisesTheRefreshFlag) {
    parsed_feed cached;
    cached.status = 200;
    cached.href = "http://example.org/feed";
    cached.feed = ordered_json{{"title", "Cached"}};
    cached.entries = std::vector<ordered_json>{};
    // record() sets the last check an hour ahead, so the feed is not due and its parse has to come
    // from the cached file. The href in that file differs from the key, which shows where the
    // parse came from.
    auto r = record("http://127.0.0.1:9/feed", "Cached feed", "rss", false);
    write_file(wxf::feed_folder(r) / "feed.dat", to_json(cached).dump());
    g.feeds.put(r);
    open();
    ASSERT_TRUE(pump_until([] { return wxe::loading.size() == 0 && g.feeds.get("http://127.0.0.1:9/feed")->feed; },
                           5000));
    EXPECT_EQ(g.feeds.get("http://127.0.0.1:9/feed")->feed->href, "http://example.org/feed");
    // Until the redraw the tree shows the feed under its unavailable label, so finding it by name
    // proves that the loader's result reached the screen.
    ASSERT_TRUE(pump_until([&] { return frame->feeds->find_label("Cached feed").IsOk(); }, 3000))
        << "the next tick redraws the tree";
}

TEST_F(MainWindow, LoadFeedTakesMemoryThenTheFileThenThePlaceholder) {
    parsed_feed cached;
    cached.status = 200;
    cached.href = "from file";
    auto in_file = record("k1", "News: Daily", "rss", false);
    // The path comes from feed_folder rather than being spelled out, so the file lies where the
    // program looks for it, even with a colon in the name.
    write_file(wxf::feed_folder(in_file) / "feed.dat", to_json(cached).dump());
    g.feeds.put(in_file);
    g.feeds.put(record("k2", "In memory", "rss"));
    g.feeds.put(record("k3", "Nowhere", "rss", false));
    open();
    wait_for_workers();  // the loader would fill k1 itself

    // Drops the parse that the loader has already stored, so that load_feed must go to the file
    // itself.
    g.feeds.update("k1", [](feed_record& r) { r.feed.reset(); });
    EXPECT_EQ(frame->load_feed("k1")->href, "from file");
    EXPECT_TRUE(g.feeds.get("k1")->feed) << "kept in the record";
    EXPECT_EQ(frame->load_feed("k2")->status, 200);
    EXPECT_EQ(frame->load_feed("k3"), wxe::failed_feed());
    // A stored placeholder would count as the copy in memory, and the file would not be tried
    // again.
    EXPECT_FALSE(g.feeds.get("k3")->feed) << "the placeholder is never kept";
    // A key that is not in the table gets the placeholder too, not a null result.
    EXPECT_EQ(frame->load_feed("gone"), wxe::failed_feed());
}

namespace {
// Lists the trees and tables of a window as AT-SPI shows them, with their cells.
const char* kItemsScript = R"PY(
import sys, time, pyatspi
def find(title):
    for app in pyatspi.Registry.getDesktop(0):
        for w in (app or []):
            if w is not None and w.name == title:
                return w
deadline = time.monotonic() + 10
w = find(sys.argv[1])
while w is None and time.monotonic() < deadline:
    time.sleep(0.1); w = find(sys.argv[1])
def walk(acc):
    for c in acc:
        if c is None: continue
        if c.getRole() in (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE):
            print("%s: %s" % (c.getRoleName(), c.name))
            for cell in c:
                if cell is not None and cell.getRole() == pyatspi.ROLE_TABLE_CELL:
                    print("  " + cell.name)
        else:
            walk(c)
if w is not None: walk(w)
)PY";

// Runs the script while the window keeps answering the screen reader's questions.
std::string accessible_items(const std::string& title) {
    // The process id keeps test programs running side by side from overwriting each other's
    // script.
    const fs::path script = fs::temp_directory_path() / ("atspi_items_" + std::to_string(getpid()) + ".py");
    { std::ofstream(script) << kItemsScript; }
    // The script's questions are answered by the event loop on this thread, so reading its output
    // has to happen on another one. launch::async forces that: a deferred task would never report
    // ready to the wait_for below.
    auto out = std::async(std::launch::async, [&] {
        std::string text;
        const std::string cmd = "PYENV_VERSION=system /usr/bin/python3 '" + script.string() + "' '" + title + "'";
        // If the command cannot be started the text stays empty, and the caller's searches fail.
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
            pclose(p);
        }
        return text;
    });
    pump_until([&] { return out.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
    fs::remove(script);
    // get() waits for the thread even when the 60 seconds have run out, so the script path and
    // title it holds by reference outlive it.
    return out.get();
}
}  // namespace

TEST_F(MainWindow, ScreenReaderSeesEveryControlNamedAndTheItems) {
    // Set before open(), which builds the title from it. The process id makes the title unique, so
    // the search across the desktop finds this window and not one from another run.
    g.version = "test-" + std::to_string(getpid());
    g.feeds.put(record("k1", "Daily News", "rss"));
    g.with_settings([](settings& s) { s.recentlist = {{"Daily: First story", "k1"}}; });
    open();
    pump_for(300);
    const std::string title = frame->GetTitle().utf8_string();
    EXPECT_FALSE(frame->t1->IsEditable()) << "the status line is read-only";
    EXPECT_TRUE(frame->t1->AcceptsFocusFromKeyboard()) << "and reachable with Tab";
    const auto unnamed = unnamed_focusable_controls(title);
    EXPECT_TRUE(unnamed.empty()) << ::testing::PrintToString(unnamed);
    const std::string items = accessible_items(title);
    // Lines without an indent give a control's role and name, and lines with two spaces are its
    // cells. The closing newline ties each match to the end of a line, so a longer name does not
    // pass.
    for (const char* line : {"tree table: Feeds.\n", "  Categories.\n", "  rss\n", "  Daily News\n",
                             "table: Recently Updated Feeds.\n", "  Daily: First story\n"})
        EXPECT_NE(items.find(line), std::string::npos) << line << "in:\n" << items;
}

TEST_F(MainWindow, DueFeedIsCheckedAndItsLabelChanges) {
    LoopbackServer server;
    server.serve("/feed.xml",
                 "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Loop</title><link>http://x/</link>"
                 "<description>d</description><item><title>First story</title><link>http://x/1</link></item>"
                 "</channel></rss>",
                 "application/rss+xml");
    const std::string key = server.url("/feed.xml");
    auto r = record(key, "Loop News", "rss", false);
    // Replaces the time an hour ahead that record() sets, which makes the feed due at once.
    r.last_check = 0;
    g.feeds.put(r);
    open();
    // There is no parse yet, so the label is built from the key. The name Loop News can appear
    // only after the check has fetched the feed and the tree has been redrawn.
    EXPECT_EQ(feed_tree::label_of(frame->feeds->find_feed(key)), "ERROR: Unavailable: " + key);
    ASSERT_TRUE(pump_until([&] { return feed_tree::label_of(frame->feeds->find_feed(key)) == "Loop News"; }, 15000))
        << ::testing::PrintToString(tree_lines());
    EXPECT_EQ(g.feeds.get(key)->last_update_msg, "Success!");
    // The entry joins the channel title from the XML, Loop, with the item title, whereas the tree
    // uses the record's own name, Loop News.
    EXPECT_EQ(frame->recentchanges->GetTextValue(0, 0), "Loop: First story");
}
