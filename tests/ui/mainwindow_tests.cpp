// The main window: its tree, menus, screens, heartbeat, loader and closing.
#include "ui_fixture.h"

#include "loopback_server.h"

#include "core/store/cached_feeds.h"
#include "core/view/feed_tree_layout.h"
#include "platform/gui/a11y.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/widgets/text_prompt.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/display.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <future>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

class MainWindow : public WindowTest {};

using ui::feed_tree;

std::string read(const fs::path& p) { return platform::read_file(p); }

}  // namespace

// The expected lines show three rules together. Names sort by byte, so "Apple" comes before
// "apple" and both before "zebra" ('A' is 0x41, 'a' 0x61, 'z' 0x7A). A feed without a parse moves
// to "error" whatever its category, as k6 does with "rss". A record without a category goes under
// "unknown", as k4 does.
TEST_F(MainWindow, TreeShowsCategoriesAndFeedsInByteOrderKeepingEachKey) {
    state.feeds.put(record("k1", "zebra", "rss"));
    state.feeds.put(record("k2", "Apple", "rss"));
    state.feeds.put(record("k3", "Talk", "podcast"));
    state.feeds.put(record("k5", "Broken", "error"));
    state.feeds.put(record("k6", "Not loaded", "rss", false));  // no parse yet
    state.feeds.put(record("k7", "apple", "rss"));
    state.feeds.put(record("k8", "Apple", "rss"));  // the same name twice: both shown, table order kept
    open();
    // Put into the table after open(), so it is the explicit redraw below that has to bring it
    // into the tree.
    state.feeds.put(record("k4", "Old", std::nullopt));  // an older record the upgrade could not complete
    main().redraw_tree();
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
    // Containers are the root and the categories. A redraw that left one closed would hide its
    // feeds from the user, though tree_lines() could still list them.
    for (const auto& item : tree().items()) {
        if (tree().GetModel()->IsContainer(item)) {
            EXPECT_TRUE(tree().IsExpanded(item));
        }
    }
    EXPECT_TRUE(tree().HasFocus());
}

// Both feeds carry the same name, so a redraw that looked for the selected row by its label could
// land on k1. The change also moves k2 to another category, where its key is the one thing left to
// find it by.
TEST_F(MainWindow, RedrawKeepsTheSelectedFeedByItsKey) {
    state.feeds.put(record("k1", "Same name", "rss"));
    state.feeds.put(record("k2", "Same name", "rss"));
    open();
    tree().focus_item(tree().find_feed("k2"));
    state.feeds.put(record("k0", "Another", "rss"));
    state.feeds.update("k2", [](feed_record& r) { r.category = "podcast"; });
    main().redraw_tree();
    EXPECT_EQ(feed_tree::key_of(tree().GetSelection()), "k2");
    // The current item is where the keyboard goes on from, and it is separate from the selection.
    // Both have to follow the feed.
    EXPECT_EQ(feed_tree::key_of(tree().GetCurrentItem()), "k2");

    // A selected category stays; a feed or category that is gone brings the root back.
    const struct {
        const char* what;
        // Changes the feed table where the case needs it and returns an item of the tree as it was
        // last drawn. The cases build on each other: k0 and k2 must still be there when their turn
        // comes.
        std::function<wxDataViewItem()> select;
        bool stays;
    } cases[] = {
        {"category", [&] { return tree().GetModel()->GetParent(tree().find_feed("k1")); }, true},
        {"deleted feed", [&] {
             // The record is gone from the table, but the tree has not been redrawn, so its row
             // can still be found and focused. The redraw then meets a selection that has no feed
             // any more.
             state.feeds.erase("k0");
             return tree().find_feed("k0");
         }, false},
        {"emptied category", [&] {
             // k2 is the one feed under "podcast", so erasing it makes the whole category
             // disappear at the next redraw.
             state.feeds.erase("k2");
             return tree().find_category("podcast");
         }, false},
    };
    for (const auto& c : cases) {
        tree().focus_item(c.select());
        // The label is read before the redraw, while the item still stands for a row. Afterwards
        // the category is looked up again by this label.
        const wxString label = feed_tree::label_of(tree().GetSelection());
        // Every round also adds a feed, such as key "kcategory" with the name "category", so the
        // redraw has a new row to insert besides the change of the case itself.
        state.feeds.put(record("k" + std::string(c.what), c.what, "rss"));
        main().redraw_tree();
        EXPECT_EQ(tree().GetSelection(), c.stays ? tree().find_category(label) : tree().root()) << c.what;
    }
}

TEST_F(MainWindow, ShownNamesLoseDirectionOverrides) {
    // The three bytes are U+202E, the right-to-left override. Drawn as it stands, the name would
    // read "evilexe.jpg" and hide its real ending. Removing the mark leaves the letters in their
    // stored order.
    state.feeds.put(record("k1", "evil\xE2\x80\xAEgpj.exe", "rss"));
    // U+2066 and U+2069 open and close a left-to-right isolate. The recent list takes its text
    // from the settings and not from the feed table, so it has to drop such marks on its own path.
    state.settings.update([](user_settings& s) { s.recent_changes = {{"Chan: \xE2\x81\xA6x\xE2\x81\xA9", "k1"}}; });
    open();
    EXPECT_EQ(feed_tree::label_of(tree().find_feed("k1")), "evilgpj.exe");
    EXPECT_EQ(main().recent_list().row_text(0), "Chan: x");
}

// The category has no record of its own and exists through its feeds, so "rss" has to go together
// with k1.
TEST_F(MainWindow, EmptyTableDrawsTheRootAlone) {
    state.feeds.put(record("k1", "Daily", "rss"));
    open();
    state.feeds.erase("k1");
    main().redraw_tree();
    EXPECT_EQ(tree_lines(), std::vector<std::string>{"Categories."});
}

TEST_F(MainWindow, DnameSelectsTheNamedFeed) {
    state.feeds.put(record("k1", "First", "rss"));
    open();
    state.feeds.put(record("k2", "Added", "podcast"));
    // The argument is a feed's shown name. It overrides the rule that a redraw keeps the old
    // selection.
    main().redraw_tree("Added");
    EXPECT_EQ(feed_tree::key_of(tree().GetSelection()), "k2");
}

TEST_F(MainWindow, MenuBarHasTheMenusAndItemsInOrder) {
    open();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_TRUE(bar);
    // menu_bar() and the frame's own bar are the same object while the main screen is on top.
    // Under another screen the frame has none, as the stack test below checks.
    ASSERT_EQ(bar, frame->menu_bar());
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"Feeds.",
         {"Add Feed.", "Import feeds from a .OPML file.", "Save your feeds to a .OPML file.", "View Downloads.",
          "Save your feeds to a .TXT file.", "Exit"}},
        {"Utilities.",
         {"Feed builder.", "Search for a podcast in the podcast index.", "Search for a feed on feedly.com",
          "Add the top podcasts chart from apple for a country.", "Settings.", "Keyboard."}},
        {"Quillet RSS.", {"Open ReadMe.", "Morvane on the web.", "Make a suggestion or report a bug."}},
    };
    ASSERT_EQ(bar->GetMenuCount(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(bar->GetMenuLabelText(m).utf8_string(), expected[m].first);
        std::vector<std::string> items;
        // GetItemLabelText() leaves out the mnemonic marks and the key, which is why the keys get
        // a check of their own below. A separator would appear here as an empty string and break
        // the comparison.
        for (const auto* item : bar->GetMenu(m)->GetMenuItems()) items.push_back(item->GetItemLabelText().utf8_string());
        EXPECT_EQ(items, expected[m].second);
    }
    // Each item shows its key, so the keys are found without a manual.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"Add Feed.", "Ctrl+N"},     {"Import feeds from a .OPML file.", "Ctrl+I"},
        {"Save your feeds to a .OPML file.", "Ctrl+S"}, {"Exit", "Alt+Q"},
        {"Feed builder.", "Alt+B"},  {"Search for a podcast in the podcast index.", "Alt+S"},
        {"Search for a feed on feedly.com", "Ctrl+D"}, {"Settings.", "Alt+X"},
        {"View Downloads.", ""},     {"Keyboard.", ""}};
    // An empty key means that the item must show none, as with "View Downloads.".
    for (const auto& [label, key] : keys) {
        const wxMenuItem* item = nullptr;
        // The outer loop stops at the first menu that has the label. This is enough because no
        // label stands in two menus of the list above.
        for (std::size_t m = 0; m < bar->GetMenuCount() && !item; ++m)
            for (const auto* candidate : bar->GetMenu(m)->GetMenuItems())
                if (candidate->GetItemLabelText().utf8_string() == label) item = candidate;
        ASSERT_TRUE(item) << label;
        EXPECT_EQ(platform::key_shown_beside(const_cast<wxMenuItem*>(item)), key) << label;
    }
}

TEST_F(MainWindow, MenuItemsReachTheirCommands) {
    open();
    // The id is looked up through the visible menu and item names, so a renamed item gives
    // wxNOT_FOUND and the event below reaches no command.
    const auto item_id = [&](const char* menu, const char* label) { return frame->menu_bar()->FindMenuItem(menu, label); };
    {
        dialog_answers answers;
        // Sending the menu event to the frame takes the path of a chosen item without popping up a
        // native menu, which would need a pointer or keyboard to drive it.
        wxCommandEvent settings_item(wxEVT_MENU, item_id("Utilities.", "Settings."));
        frame->ProcessWindowEvent(settings_item);
        // Settings must open as a screen in the stack. A modal dialog would have been recorded in
        // seen.
        EXPECT_TRUE(answers.seen.empty());
        EXPECT_FALSE(main_is_on_top()) << "the settings screen opened";
        frame->screens().close_to_bottom();
    }
    // Sent last, since it ends the program's run: the exit status is set while the event is
    // handled, with no pumping in between.
    wxCommandEvent exit_item(wxEVT_MENU, item_id("Feeds.", "Exit"));
    frame->ProcessWindowEvent(exit_item);
    EXPECT_EQ(exit_status, 0);
}

// A screen for the stack's own tests: a text field and a button, and keys of its own.
class plain_screen : public ui::screen {
public:
    // The counter belongs to the caller and must outlive the screen, because the key handler
    // writes through the pointer.
    plain_screen(wxWindow* frame, int* key_presses) : screen(frame), presses_(key_presses) {
        field = new wxTextCtrl(panel(), wxID_ANY, "field");
        button = new wxButton(panel(), wxID_ANY, "Button.", wxPoint(0, 40));
        closed = false;
    }
    ~plain_screen() override { closed = true; }
    std::vector<ui::screen_key> keys() override { return {{wxACCEL_ALT, 'K', [this] { ++*presses_; }}}; }
    wxWindow* first_focus() override { return field; }
    wxTextCtrl* field;
    wxButton* button;
    // Static, so the test can ask after a destruction without touching the destroyed object. It is
    // shared by all plain screens: a new one sets it to false and a destroyed one to true, so it
    // tells of the latest of these events and not of a given screen.
    static inline bool closed = false;

private:
    int* presses_;
};

// Fires the frame's accelerator for a key the way a key press does.
bool press_accelerator(wxFrame& frame, int flags, int key) {
    // The key is looked up in the table the frame has installed at this moment. GetCommand() gives
    // the command's id or -1 and sends nothing, so the result tells whether the key is live, while
    // the handler does not run and press counters stay as they are.
    const wxAcceleratorTable* table = frame.GetAcceleratorTable();
    // A frame with no table, or an empty one, counts as having no live keys.
    if (!table || !table->IsOk()) return false;
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    event.m_altDown = flags & wxACCEL_ALT;
    event.m_controlDown = flags & wxACCEL_CTRL;
    return const_cast<wxAcceleratorTable*>(table)->GetCommand(event) != -1;
}

TEST_F(MainWindow, ScreensStackFocusComesBackAndCoveredKeysAreDead) {
    state.feeds.put(record("k1", "Daily", "rss"));
    open();
    wxMenuBar* bar = frame->menu_bar();
    ui::screen_stack& screens = frame->screens();
    int lower_presses = 0, upper_presses = 0;
    auto& lower = screens.open<plain_screen>(frame.get(), &lower_presses);
    EXPECT_EQ(frame->GetMenuBar(), nullptr) << "only the main screen shows the menu bar";
    EXPECT_FALSE(main().panel()->IsShown());
    EXPECT_TRUE(lower.field->HasFocus()) << "a new screen focuses its first control";
    EXPECT_TRUE(press_accelerator(*frame, wxACCEL_ALT, 'K'));
    EXPECT_FALSE(press_accelerator(*frame, wxACCEL_ALT, '1')) << "the main keys are not live";

    // Moves the focus away from the field, which has it by default after opening. Otherwise its
    // return to the field could not be told from a screen that merely focuses its first control
    // again.
    lower.button->SetFocus();
    auto& upper = screens.open<plain_screen>(frame.get(), &upper_presses);
    // The main screen counts too: main, lower and upper make three.
    EXPECT_EQ(screens.depth(), 3u);
    EXPECT_FALSE(lower.panel()->IsShown());
    EXPECT_TRUE(upper.field->HasFocus());

    screens.close(upper);
    EXPECT_EQ(screens.top(), &lower);
    EXPECT_TRUE(lower.panel()->IsShown());
    EXPECT_TRUE(lower.button->HasFocus()) << "the focus is back where it was";
    // A screen is often closed from a handler of its own button, and destroying it at once would
    // pull the object away under that handler. The destruction therefore waits until events are
    // pumped.
    EXPECT_FALSE(plain_screen::closed) << "a closed screen lives on until its event is over";
    pump_for(20);
    EXPECT_TRUE(plain_screen::closed);

    // Selects the feed while the main panel is still hidden. The check after closing shows that
    // coming back does not reset the tree.
    select("k1");
    screens.close(lower);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(main().panel()->IsShown());
    EXPECT_EQ(frame->GetMenuBar(), bar);
    EXPECT_TRUE(press_accelerator(*frame, wxACCEL_ALT, '1')) << "the main keys are back";
    EXPECT_FALSE(press_accelerator(*frame, wxACCEL_ALT, 'K'));
    EXPECT_EQ(selected(), "k1");
    // The heartbeat has to run on at its 1000 ms however many screens were opened and closed over
    // the main one.
    EXPECT_TRUE(frame->pulse().running());
    EXPECT_EQ(frame->pulse().interval(), 1000);

    // Closing a screen that is not on top takes those above it along.
    auto& a = screens.open<plain_screen>(frame.get(), &lower_presses);
    screens.open<plain_screen>(frame.get(), &upper_presses);
    screens.close(a);
    EXPECT_TRUE(main_is_on_top());
    // No events were pumped since the first close, so the screen has not been destroyed yet and
    // the reference may still be passed.
    screens.close(a);  // closing again finds nothing to do
    EXPECT_TRUE(main_is_on_top());
}

// For sighted users: a useful size, never wider than the display, lists taking the
// space and buttons their own height.
TEST_F(MainWindow, ScreensFitTheDisplayAndGiveTheirListsTheSpace) {
    state.feeds.put(record("k1", "A feed with a rather long name that should not be clipped", "rss"));
    open();
    // The client area leaves out panels and docks, so it is the space a window can really use on
    // the display where the frame lies.
    const wxRect display = wxDisplay(frame.get()).GetClientArea();
    const auto check = [&](const char* what) {
        pump_for(50);
        const wxSize client = frame->GetClientSize();
        EXPECT_LE(client.x, display.width) << what;
        // The lower limit adapts to small displays. At a width of 1024 it is min(800, 921) = 800,
        // at a width of 800 it is min(800, 720) = 720. The height works the same way with 560.
        EXPECT_GE(client.x, std::min(800, display.width * 9 / 10)) << what;
        EXPECT_GE(client.y, std::min(560, display.height * 9 / 10)) << what;
        // Looks at the direct children of the top screen's panel, so a button inside a nested
        // panel is not measured.
        for (wxWindow* child : frame->screens().top()->panel()->GetChildren()) {
            if (auto* button = dynamic_cast<wxButton*>(child)) {
                // A button may be up to 4 pixels higher than its best size. A sizer that shared
                // out spare height to the buttons would go well past that.
                EXPECT_LE(button->GetSize().y, button->GetBestSize().y + 4) << what << ": " << button->GetLabel();
                EXPECT_LE(button->GetScreenRect().GetRight(), frame->GetScreenRect().GetRight()) << what;
            }
        }
    };
    check("main screen");
    EXPECT_GE(tree().GetSize().y, frame->GetClientSize().y / 2) << "the tree takes the height";
    select("k1");
    main().show_delete_screen();
    check("delete screen");
    frame->screens().close_to_bottom();
    // One unbroken run of 5000 letters. A text control that asked for its full width would push
    // the window past the display.
    frame->screens().open<ui::description_screen>(*frame, std::string(5000, 'x'));
    check("description view");
    frame->screens().close_to_bottom();
    // The main screen is measured again because the frame is shared: a size forced by an earlier
    // screen would still be seen here.
    check("main screen again");
}

// A plain wxTimer started again while running takes the new interval. This one ignores the second
// start, so the 1000 stays until a Stop(), and then 500 is accepted.
TEST_F(MainWindow, TimerStartWhileRunningKeepsItsInterval) {
    open();
    ui::repeating_timer timer(frame.get());
    timer.Start(1000);
    timer.Start(500);
    EXPECT_EQ(timer.GetInterval(), 1000);
    timer.Stop();
    // The second Stop() finds the timer already stopped and must change nothing.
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
        // An empty optional means cancelled, which keeps that apart from a text the user
        // confirmed.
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
        // Runs while the prompt is open and before it gets its answer. The value is read first, to
        // see the default the user would see, and only then replaced by the typed text.
        answers.on_dialog = [&](wxDialog* d) {
            auto* q = dynamic_cast<ui::text_prompt*>(d);
            // A failed ASSERT leaves just this lambda and not the test, so the checks after ask()
            // still run.
            ASSERT_TRUE(q);
            shown_value = q->GetValue().utf8_string();
            if (c.typed) q->SetValue(wxString::FromUTF8(c.typed));
        };
        EXPECT_EQ(frame->ask("New name.", wxString::FromUTF8(c.default_value)), c.result);
        EXPECT_EQ(shown_value, c.default_value);
        // Exactly one dialog per question. The answers object is made anew in each round, so
        // nothing seen in an earlier one is counted.
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].caption, "New name.");
    }
}

TEST_F(MainWindow, HeartbeatWritesTheStatusLineAndRedrawsAfterACheck) {
    state.feeds.put(record("k1", "Daily", "rss"));
    open();
    // The beats come every 1000 ms, so 3000 ms leaves room for more than one before the wait gives
    // up.
    ASSERT_TRUE(pump_until([&] { return main().status_field().GetValue().StartsWith("Next feed update at "); }, 3000))
        << main().status_field().GetValue();
    // A change in the table alone draws nothing. The event pushed below is what makes the next
    // beat redraw the tree.
    state.feeds.update("k1", [](feed_record& r) { r.display_name = "Daily Renamed"; });
    check_event checked;
    checked.feed_key = "k1";
    state.events.push(checked);
    // The lookup is checked with IsOk() first, because the label of an item that was not found
    // must not be asked for.
    ASSERT_TRUE(pump_until([&] { return tree().find_feed("k1").IsOk() &&
                                        feed_tree::label_of(tree().find_feed("k1")) == "Daily Renamed"; },
                           3000));
    // The beat has to empty the queue as it handles it. An event left there would be handled again
    // one second later.
    EXPECT_TRUE(state.events.take_all().empty());
    EXPECT_TRUE(frame->pulse().running());
}

TEST_F(MainWindow, NewsBecomesARecentRowAndTheSound) {
    state.feeds.put(record("k1", "Daily", "rss"));
    state.settings.update([](user_settings& s) { s.recent_changes = {{"Old: first", "k0"}}; });
    open();
    check_event news;
    // The kind is set explicitly, since an event left at its default stands for a check that ended
    // without news, as the test further down uses it.
    news.what = check_event::kind::news;
    news.feed_key = "k1";
    news.feed_name = "Daily";
    news.channel_title = "Daily";
    news.entry_title = "Storm";
    state.events.push(news);
    // Calling the beat directly handles the event at once, so the next lines need no waiting.
    frame->pulse().beat();
    EXPECT_EQ(main().recent_list().row_text(0), "Daily: Storm");
    EXPECT_EQ(main().recent_list().key_at(0), "k1");
    // The settings keep the newest entry at the end while the list shows it at the top, hence
    // back() here against row 0 above.
    EXPECT_EQ(state.settings.get(&user_settings::recent_changes).back(), (recent_item{"Daily: Storm", "k1"}));
}

// The list refills when news comes; a user whose focus is in it hears the row it is on now.
TEST_F(MainWindow, NewsIsHeardInTheFocusedRecentList) {
    state.feeds.put(record("k1", "Daily", "rss"));
    state.settings.update([](user_settings& s) { s.recent_changes = {{"Old: first", "k0"}}; });
    open();
    // With the timer stopped, the one beat is the one made below, inside the recording. A beat of
    // its own could take the event before or after it.
    frame->pulse().stop();
    main().recent_list().SetFocus();
    // Lets the focus change finish before recording starts, so the announcement of the old row is
    // not mixed in with what the news causes.
    pump_for(200);
    check_event news;
    news.what = check_event::kind::news;
    news.feed_key = "k1";
    news.feed_name = "Daily";
    news.channel_title = "Daily";
    news.entry_title = "Storm";
    // The recording covers the action and the two seconds given, as the event reaches a screen
    // reader with some delay.
    const std::string heard = accessibility_events_during(
        [&] {
            state.events.push(news);
            frame->pulse().beat();
        },
        std::chrono::seconds(2));
    EXPECT_NE(heard.find("|Daily: Storm"), std::string::npos) << heard;
}

TEST_F(MainWindow, RecentListShowsTheNewestFirstWithItsKey) {
    // Stored from oldest to newest, so the list has to turn the order round: k2, last here, is
    // expected in row 0 and k1 in row 1.
    state.settings.update([](user_settings& s) { s.recent_changes = {{"Old: first", "k1"}, {"New: second", "k2"}}; });
    open();
    auto& list = main().recent_list();
    // ASSERT stops the test here, as the lines below read rows 0 and 1.
    ASSERT_EQ(list.row_count(), 2);
    EXPECT_EQ(list.row_text(0), "New: second");
    EXPECT_EQ(list.key_at(0), "k2");
    EXPECT_EQ(list.key_at(1), "k1");
    EXPECT_EQ(list.GetSelectedRow(), 0);
    // This is the name a screen reader speaks for the list.
    EXPECT_EQ(list.GetName(), "Recently Updated Feeds.");
}

// Only news changes the recent list: a check that ends without any leaves the user's
// place in it alone.
TEST_F(MainWindow, ACheckWithoutNewsKeepsThePlaceInTheRecentList) {
    state.feeds.put(record("k1", "Daily", "rss"));
    state.settings.update([](user_settings& s) { s.recent_changes = {{"Old: first", "k1"}, {"New: second", "k2"}}; });
    open();
    // Stops the timer so that exactly one beat, the one called below, handles the event.
    frame->pulse().stop();
    auto& list = main().recent_list();
    // Row 1 is chosen because a refilled list starts on row 0. Had the list been rebuilt, the
    // place would have jumped there.
    list.focus_row(1);
    // The kind is left at its default, so this check ended without news. It may redraw the tree
    // but must leave the recent list alone.
    check_event checked;
    checked.feed_key = "k1";
    state.events.push(checked);
    frame->pulse().beat();
    // The row with the keyboard cursor and the selected row are two states, and a refill could
    // lose either.
    EXPECT_EQ(list.current_row(), 1);
    EXPECT_EQ(list.GetSelectedRow(), 1);
}

// The list ends up showing exactly the rows given, whether they only grew at the top
// (changed in place) or changed otherwise (rebuilt).
TEST_F(MainWindow, RecentListShowsTheRowsGivenHoweverTheyChanged) {
    using rows = std::vector<ui::keyed_list::shown_row>;
    const ui::keyed_list::shown_row a{"A: one", "ka"}, b{"B: two", "kb"}, c{"C: three", "kc"}, d{"D: four", "kd"};
    // The same text as a under another key. Comparing rows by their text alone would take the two
    // for equal and leave the wrong feed behind the row.
    const ui::keyed_list::shown_row a_elsewhere{"A: one", "kx"};
    // The first case is the usual one: from b, c, d to a, b, c, one row goes in at the top and one
    // falls off the end. With a repeat, a, b becomes a, a, b, where the old top row matches the
    // new one at two places. The expected result is the same whichever way the list gets there.
    const struct {
        const char* name;
        rows before, after;
    } cases[] = {
        {"news at the top, the oldest gone", {b, c, d}, {a, b, c}},
        {"news at the top of a list still growing", {b}, {a, b}},
        {"nothing new", {a, b}, {a, b}},
        {"only the end gone", {a, b, c}, {a}},
        {"a repeat of the top row", {a, b}, {a, a, b}},
        {"the same text for another feed", {a}, {a_elsewhere, a}},
        {"nothing in common", {a, b}, {c, d}},
        {"a row changed below the top", {a, b}, {c, a, d}},
        {"from empty", {}, {a, b}},
        {"to empty", {a, b}, {}},
    };
    open();
    auto& list = main().recent_list();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // The list still holds the rows of the previous case, so this first call is a further
        // change and not a fresh start.
        list.show_rows(t.before);
        list.show_rows(t.after);
        // The count comes first, and as an ASSERT, because the loop below reads as many rows as
        // were given.
        ASSERT_EQ(list.row_count(), static_cast<int>(t.after.size()));
        for (std::size_t i = 0; i < t.after.size(); ++i) {
            EXPECT_EQ(list.row_text(static_cast<int>(i)), t.after[i].text) << i;
            EXPECT_EQ(list.key_at(static_cast<int>(i)), t.after[i].key) << i;
        }
    }
}

TEST_F(MainWindow, SecondStartShowsTheHiddenWindow) {
    open();
    frame->Hide();
    write_file(state.run.check_file, "hi");
    // Both conditions belong together: the window is shown again, and the file is removed, which
    // marks the request as handled.
    ASSERT_TRUE(pump_until([&] { return frame->IsShown() && !fs::exists(state.run.check_file); }, 3000));
}

// A desktop session ends with SIGTERM, a closed terminal sends SIGHUP: either closes
// the program the normal way, settings saved.
TEST_F(MainWindow, TermAndHangUpSignalsCloseTheNormalWay) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Removing the file makes sure that the text found below was written by this close and not
        // in the round before.
        fs::remove(state.run.settings_file);
        // The status of the first signal would otherwise satisfy the wait for the second at once.
        exit_status.reset();
        state.settings.update([](user_settings& s) { s.recent_changes = {{"Daily: new", "k1"}}; });
        open();
        // The signal goes to the test process itself. The program must have set its handler by the
        // end of open(), since the default action of both signals would end the whole test run.
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        EXPECT_TRUE(pump_until([&] { return exit_status.has_value(); }, 5000));
        EXPECT_EQ(exit_status, 0);
        EXPECT_NE(read(state.run.settings_file).find("Daily: new"), std::string::npos);
        // The frame turns null once the window is destroyed. Waiting for that keeps the next
        // round's open() from meeting the old window.
        pump_until([&] { return !frame; }, 2000);
    }
}

TEST_F(MainWindow, ClosingSavesRemovesTheInstanceFilesAndExits) {
    state.settings.update([](user_settings& s) { s.recent_changes = {{"Daily: new", "k1"}}; });
    write_file(state.run.pid_file, "123");
    write_file(state.run.check_file, "hi");
    open();
    // Close() returns true when nothing vetoed it, which here means that saving worked and no
    // question was needed.
    EXPECT_TRUE(frame->Close());
    EXPECT_EQ(exit_status, 0);
    EXPECT_FALSE(fs::exists(state.run.pid_file));
    EXPECT_FALSE(fs::exists(state.run.check_file));
    EXPECT_NE(read(state.run.settings_file).find("Daily: new"), std::string::npos);
    EXPECT_FALSE(frame->pulse().running());
    // wxWidgets destroys a top-level window after its pending events, so the loop has to turn
    // before the pointer becomes null.
    pump_until([&] { return !frame; }, 2000);
    EXPECT_FALSE(frame) << "the frame is destroyed";
}

TEST_F(MainWindow, ClosingRecreatesAMissingSavePath) {
    open();
    // The parent folder goes as well, so the program has to create the whole path and not just its
    // last part.
    fs::remove_all(savepath.parent_path());
    frame->Close();
    EXPECT_EQ(exit_status, 0);
    EXPECT_TRUE(fs::is_directory(savepath));
}

// A save path that cannot be made, or settings that cannot be written, leave the
// user the choice: stay with everything as it was, or close without saving.
TEST_F(MainWindow, ClosingThatCannotSaveAsksAndCanStayOpen) {
    // A plain file stands where a folder would be needed. Nothing can be created below it,
    // whatever rights the test runs with, which removing write permission could not ensure.
    const fs::path blocker = home.documents() / "a file";
    write_file(blocker, "not a folder");
    // The good settings and the good file path are kept aside, because each case breaks one of
    // them and the next round must start from both intact.
    const user_settings good_settings = state.settings.copy();
    const fs::path good_settings_file = state.run.settings_file;
    const struct {
        const char* what;
        std::function<void()> break_it;
        std::string caption;
        std::string message_start;
    } cases[] = {
        {"save path",
         [&] { state.settings.update([&](user_settings& s) { s.save_path = (blocker / "rss data").string(); }); },
         "Critical Error!",
         "The path " + (blocker / "rss data").string() + " could not be created. Your data is not being saved."},
        {"settings file", [&] { state.run.settings_file = blocker / "settings.dat"; }, "Error!",
         "Your settings could not be saved"},
    };
    for (const auto& c : cases) {
        state.settings.replace(good_settings);
        state.run.settings_file = good_settings_file;
        exit_status.reset();
        write_file(state.run.pid_file, "123");
        // Broken before open(), so the window already runs with the fault and closing is where it
        // has to be reported.
        c.break_it();
        open();
        {
            // The block ends the life of this answer before the next one is made, so the second
            // Close() meets a different reply.
            dialog_answers answers;
            answers.answer = wxID_NO;
            // False means the close was vetoed: answering No keeps the program open.
            EXPECT_FALSE(frame->Close()) << c.what;
            ASSERT_EQ(answers.seen.size(), 1u) << c.what;
            EXPECT_EQ(answers.seen[0].caption, c.caption);
            // rfind() with position 0 can match at the very start alone, so this asks whether the
            // message begins with the text. Whatever follows it is left open.
            EXPECT_EQ(answers.seen[0].message.rfind(c.message_start, 0), 0u) << answers.seen[0].message;
        }
        // From here to the block's end the checks ask that nothing was taken down early. The
        // instance file, the window, the tray icon and the heartbeat must all outlast a refused
        // close, so the closing code has to settle the question first.
        EXPECT_FALSE(exit_status) << c.what;
        EXPECT_TRUE(fs::exists(state.run.pid_file)) << c.what;
        EXPECT_TRUE(frame->IsShown()) << c.what;
        EXPECT_TRUE(frame->has_tray_icon()) << c.what;
        EXPECT_TRUE(frame->pulse().running()) << c.what;
        {
            dialog_answers answers;
            // Yes closes in spite of the failed save, and the program still ends with status 0 and
            // removes its instance file.
            answers.answer = wxID_YES;
            EXPECT_TRUE(frame->Close()) << c.what;
        }
        EXPECT_EQ(exit_status, 0) << c.what;
        EXPECT_FALSE(fs::exists(state.run.pid_file)) << c.what;
        pump_until([&] { return !frame; }, 2000);
    }
}

TEST_F(MainWindow, LoaderReadsCachedFeedsAndTheTreeShowsThem) {
    parsed_feed cached;
    cached.status = 200;
    // The href differs from the feed's key, so finding it in the record later proves that the
    // parse came from the cached file.
    cached.href = "http://example.org/feed";
    cached.feed = ordered_json{{"title", "Cached"}};
    cached.entries = std::vector<ordered_json>{};
    auto r = record("http://127.0.0.1:9/feed", "Cached feed", "rss", false);
    // The file has to be in the feed's folder before open(), which starts the loader.
    write_file(feed_folder(savepath, r) / "feed.dat", to_json(cached).dump());
    state.feeds.put(r);
    open();
    // The counter alone would also reach zero for a feed that could not be read, so the parse
    // itself is asked for too.
    ASSERT_TRUE(pump_until([&] { return state.feeds_left_to_load == 0 && state.feeds.get("http://127.0.0.1:9/feed")->feed; },
                           5000));
    EXPECT_EQ(state.feeds.get("http://127.0.0.1:9/feed")->feed->href, "http://example.org/feed");
    ASSERT_TRUE(pump_until([&] { return tree().find_label("Cached feed").IsOk(); }, 3000))
        << "the next beat redraws the tree";
}

TEST_F(MainWindow, AFeedsParseComesFromMemoryThenTheFileThenThePlaceholder) {
    parsed_feed cached;
    cached.status = 200;
    // Not an address but a mark that shows which source the parse was taken from.
    cached.href = "from file";
    auto in_file = record("k1", "News: Daily", "rss", false);
    write_file(feed_folder(savepath, in_file) / "feed.dat", to_json(cached).dump());
    state.feeds.put(in_file);
    state.feeds.put(record("k2", "In memory", "rss"));
    state.feeds.put(record("k3", "Nowhere", "rss", false));
    open();
    ASSERT_TRUE(wait_for_workers());  // the loader would fill k1 itself

    // The loader has filled k1 by now. Clearing the parse forces the next lookup to go to the file
    // again.
    state.feeds.update("k1", [](feed_record& r) { r.feed.reset(); });
    EXPECT_EQ(feed_or_placeholder(state.store, "k1")->href, "from file");
    EXPECT_TRUE(state.feeds.get("k1")->feed) << "kept in the record";
    EXPECT_EQ(feed_or_placeholder(state.store, "k2")->status, 200);
    EXPECT_EQ(feed_or_placeholder(state.store, "k3"), unavailable_feed());
    // Keeping the placeholder would make a feed that failed once look loaded, and a later lookup
    // would no longer try its file.
    EXPECT_FALSE(state.feeds.get("k3")->feed) << "the placeholder is never kept";
    // A key that is not in the table gets the placeholder as well, so callers need not check for a
    // feed deleted in the meantime.
    EXPECT_EQ(feed_or_placeholder(state.store, "gone"), unavailable_feed());
}

namespace {
// Lists the trees and tables of a window as AT-SPI shows them, with their cells.
const char* kItemsScript = R"PY(
import sys, time, pyatspi
def find(title):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            for w in (app or []):
                if w is not None and w.name == title:
                    return w
        except Exception:
            continue
deadline = time.monotonic() + 30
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
    // The process id keeps test runs at the same time from overwriting each other's script. The
    // stream below lives in a block of its own, so it is closed and the text fully written before
    // Python reads the file.
    const fs::path script = fs::temp_directory_path() / ("atspi_items_" + std::to_string(getpid()) + ".py");
    { std::ofstream(script) << kItemsScript; }
    // The script asks this very process for its controls, and those questions are answered by the
    // main loop. Waiting for the script on this thread would block the answers, so it runs on
    // another one while the loop turns below.
    auto out = std::async(std::launch::async, [&] {
        std::string text;
        // The title is placed between single quotes, so it must not contain one itself.
        const std::string cmd = "PYENV_VERSION=system /usr/bin/python3 '" + script.string() + "' '" + title + "'";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
            pclose(p);
        }
        return text;
    });
    // A wait of zero seconds just asks whether the thread is done. The limit of 60 seconds is
    // longer than the 30 the script spends looking for the window.
    pump_until([&] { return out.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
    fs::remove(script);
    return out.get();
}
}  // namespace

TEST_F(MainWindow, ScreenReaderSeesEveryControlNamedAndTheItems) {
    // The helpers find the window by its title, so the title has to differ from that of any other
    // copy on the desktop. The process id in the version serves that, and it must be set before
    // open().
    state.run.version = "test-" + std::to_string(getpid());
    state.feeds.put(record("k1", "Daily News", "rss"));
    state.settings.update([](user_settings& s) { s.recent_changes = {{"Daily: First story", "k1"}}; });
    open();
    pump_for(300);
    const std::string title = frame->GetTitle().utf8_string();
    EXPECT_FALSE(main().status_field().IsEditable()) << "the status line is read-only";
    EXPECT_TRUE(main().status_field().AcceptsFocusFromKeyboard()) << "and reachable with Tab";
    const auto unnamed = unnamed_focusable_controls(title);
    EXPECT_TRUE(unnamed.empty()) << ::testing::PrintToString(unnamed);
    const std::string items = accessible_items(title);
    // The newline at the end of each expected line makes the name match to its end, so "Daily
    // News" would not be found in a longer name. The lines are searched one by one, and their
    // order is not checked.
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
    // Zero lies in the past, so the feed is due as soon as the program looks for feeds to check.
    r.next_check_due = 0;
    state.feeds.put(r);
    open();
    // The record has no parse yet, so the tree shows the error label with the key instead of "Loop
    // News".
    EXPECT_EQ(feed_tree::label_of(tree().find_feed(key)), "ERROR: Unavailable: " + key);
    ASSERT_TRUE(pump_until([&] { return feed_tree::label_of(tree().find_feed(key)) == "Loop News"; }, 15000))
        << ::testing::PrintToString(tree_lines());
    EXPECT_EQ(state.feeds.get(key)->last_check_result, "Success!");
    // The recent row takes the channel's own title, "Loop", while the tree shows the name in the
    // record, "Loop News".
    ASSERT_TRUE(pump_until([&] { return main().recent_list().row_text(0) == "Loop: First story"; }, 3000));
}

TEST_F(MainWindow, EveryProgramSelectionMovesGtksCursor) {
    auto unseen = record("k2", "Later", "rss");
    // k2 is the one feed marked here, so it is where the jump has to go.
    unseen.unseen = true;
    state.feeds.put(record("k1", "Daily", "rss"));
    state.feeds.put(unseen);
    state.feeds.put(record("k3", "Other", "podcast"));
    open();
    select("k1");
    EXPECT_EQ(gtk_cursor_item(tree()), tree().find_feed("k1"));
    main().jump_to_unseen();
    EXPECT_EQ(gtk_cursor_item(tree()), tree().find_feed("k2")) << "the jump";
    // "Added" sorts before "Daily" and "Later" in the same category, so the rows from there down
    // shift. A cursor kept by position would end on another feed.
    state.feeds.put(record("k0", "Added", "rss"));
    main().redraw_tree();
    EXPECT_EQ(gtk_cursor_item(tree()), tree().find_feed("k2")) << "a redraw";
    state.feeds.put(record("k4", "Added later", "rss"));
    main().redraw_tree("Other");
    EXPECT_EQ(gtk_cursor_item(tree()), tree().find_feed("k3")) << "a redraw naming a feed";
}

namespace {
// The rows GTK holds, walked through its own model (what it draws and what a screen
// reader reads), in the form of tree_lines().
void add_gtk_rows(GtkTreeModel* model, GtkTreeIter* parent, const std::string& indent, std::vector<std::string>& out) {
    // The iterator's user_data holds the id of the wxDataViewItem, which is how a GTK row is
    // traced back to its feed. A null parent asks for the top-level rows.
    GtkTreeIter child;
    for (bool more = gtk_tree_model_iter_children(model, &child, parent); more;
         more = gtk_tree_model_iter_next(model, &child)) {
        const wxDataViewItem item(child.user_data);
        const std::string key = feed_tree::key_of(item);
        // Category rows have no key, so they get no angle brackets, just as in the lines they are
        // compared with.
        out.push_back(indent + feed_tree::label_of(item).utf8_string() + (key.empty() ? "" : " <" + key + ">"));
        add_gtk_rows(model, &child, indent + "  ", out);
    }
}
std::vector<std::string> gtk_rows(wxDataViewCtrl& view) {
    std::vector<std::string> out;
    // Reads GTK's model and not the control's wx side. A row change that GTK was not told of
    // properly shows up as a difference between the two lists.
    add_gtk_rows(gtk_tree_view_get_model(GTK_TREE_VIEW(view.GtkGetTreeView())), nullptr, "", out);
    return out;
}

// What the tree should show for the feed table.
std::vector<std::string> layout_lines(const feed_table& feeds) {
    // Builds the expected lines straight from the feed table through the layout function, without
    // the control. The root is added by hand, as the layout holds just the categories and their
    // feeds.
    std::vector<std::string> out{"Categories."};
    for (const auto& [category, leaves] : view::make_tree_layout(feeds)) {
        out.push_back("  " + category);
        for (const auto& leaf : leaves) out.push_back("    " + leaf.label + " <" + leaf.key + ">");
    }
    return out;
}
}  // namespace

// Rows change around the selected feed as finished checks change them: GTK ends up
// holding exactly the new layout, the selection and GTK's cursor stay on the feed, and
// its row is not selected anew (a screen reader would read it again) unless it moved
// to another category, or GTK itself reports a change because a whole branch went.
TEST_F(MainWindow, TreeChangesOnlyTheRowsThatDifferAroundTheSelectedFeed) {
    state.feeds.put(record("k2", "b Second", "rss"));
    state.feeds.put(record("k3", "c Third", "rss"));
    state.feeds.put(record("k4", "d Fourth", "rss"));
    state.feeds.put(record("k5", "Talk", "podcast"));
    open_still();
    select("k3");
    int selection_changes = 0;
    tree().Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [&](wxDataViewEvent& event) {
        ++selection_changes;
        // Skip() passes the event on, so the program's own handler still runs and the counting
        // does not alter what is tested.
        event.Skip();
    });
    const auto rename = [&](const char* key, const char* name) {
        state.feeds.update(key, [&](feed_record& r) { r.display_name = name; });
    };
    // The cases run on the same tree and each starts from the one before. Under "rss" the order is
    // first a First, b Second, c Third, d Fourth. After "z Last" it is a First, c Third, d Fourth,
    // z Last. When k1 becomes "y Later" and k4 "a Early", one feed passes the selected row
    // downwards and one upwards: a Early, c Third, y Later, z Last.
    const struct {
        const char* what;
        std::function<void()> change;
        // True allows a new selection event but does not demand one; see the check below.
        bool selected_anew;
    } cases[] = {
        {"a feed added above", [&] { state.feeds.put(record("k1", "a First", "rss")); }, false},
        {"a feed above relabelled in place", [&] { rename("k2", "b Second, renamed"); }, false},
        {"a feed above moves below", [&] { rename("k2", "z Last"); }, false},
        {"two feeds cross it",
         [&] {
             rename("k1", "y Later");
             rename("k4", "a Early");
         },
         false},
        {"a feed above removed", [&] { state.feeds.erase("k4"); }, false},
        {"a category added above", [&] { state.feeds.put(record("k6", "New", "blog")); }, false},
        {"a feed loses its parse", [&] { state.feeds.update("k2", [](feed_record& r) { r.feed = nullptr; }); }, false},
        {"a category emptied above", [&] { state.feeds.erase("k5"); }, true},
        {"the selected feed relabelled in place", [&] { rename("k3", "c Third, renamed"); }, false},
        {"the selected feed changes category",
         [&] { state.feeds.update("k3", [](feed_record& r) { r.category = "podcast"; }); },
         true},
    };
    for (const auto& c : cases) {
        c.change();
        // Set back just before the redraw, so the events counted are those the redraw causes.
        selection_changes = 0;
        main().redraw_tree();
        // Computed after the change, so it describes the table the redraw has to catch up with.
        const std::vector<std::string> expected = layout_lines(state.feeds);
        EXPECT_EQ(tree_lines(), expected) << c.what;
        EXPECT_EQ(gtk_rows(tree()), expected) << c.what;
        // k3 stays selected in every case, even in the last, where its row leaves "rss" and has to
        // be found again under "podcast".
        EXPECT_EQ(selected(), "k3") << c.what;
        EXPECT_EQ(gtk_cursor_item(tree()), tree().find_feed("k3")) << c.what;
        if (!c.selected_anew) {
            EXPECT_EQ(selection_changes, 0) << c.what;
        }
        for (const auto& item : tree().items()) {
            if (tree().GetModel()->IsContainer(item)) {
                EXPECT_TRUE(tree().IsExpanded(item)) << c.what;
            }
        }
    }
    // k2 lost its parse in an earlier case and nothing gave it back, so the error label must have
    // lasted through the redraws since.
    EXPECT_TRUE(tree().find_label("ERROR: Unavailable: k2").IsOk());
}

TEST_F(MainWindow, TreeChangeSelectsNothingWhenNothingWasSelected) {
    state.feeds.put(record("k1", "a First", "rss"));
    state.feeds.put(record("k2", "b Second", "rss"));
    open_still();
    select("k1");
    tree().UnselectAll();  // GTK's cursor stays on the row
    // This takes away the row GTK's cursor is on. Wherever GTK puts the cursor next, the redraw
    // must not turn that into a selection the user did not make.
    state.feeds.erase("k1");
    main().redraw_tree();
    EXPECT_FALSE(tree().GetSelection().IsOk());
    EXPECT_EQ(tree_lines(), layout_lines(state.feeds));
}
