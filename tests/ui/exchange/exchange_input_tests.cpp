// The import, add-several, export and upgrade screens under real key presses.
#include "ui_fixture.h"
#include "loopback_server.h"

#include "ui/screens/exchange/add_several_screen.h"
#include "ui/screens/exchange/export_pick_screen.h"
#include "ui/screens/exchange/import_progress_screen.h"
#include "ui/screens/exchange/store_upgrade_screen.h"

#include <wx/filedlg.h>
#include <wx/uiaction.h>

#include <tuple>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

using shown = dialog_answers::shown;

// The title goes into the XML unescaped, so it must hold no & or <. The one entry is titled Newest
// whatever the channel is called.
std::string feed_titled(const std::string& title) {
    return R"(<?xml version="1.0"?><rss version="2.0"><channel><title>)" + title +
           R"(</title><item><title>Newest</title></item></channel></rss>)";
}

class ExchangeKeys : public WindowTest, protected real_keys {
protected:
    // The pulse stops straight after opening, so no periodic check adds a request to the server's
    // list or disturbs a screen between two key presses.
    void open_still() {
        open();
        frame->pulse().stop();
    }

    // As a member of the derived class it lives through the whole test body and TearDown, and is
    // destroyed before the WindowTest base.
    LoopbackServer server;
};

// The chosen file's import is tested through import_feed_file: the dialog's own choice
// cannot be made without a person.
TEST_F(ExchangeKeys, CtrlIAsksForTheFileToImport) {
    open_still();
    focus(&tree());
    std::vector<std::string> asked;
    dialog_answers answers;
    // Boxes of another kind fail the cast and are not added to asked, but they still count in
    // answers.seen, which is why the size is checked as well.
    answers.on_dialog = [&](wxDialog* d) {
        if (auto* chooser = dynamic_cast<wxFileDialog*>(d))
            asked.push_back((chooser->GetMessage() + " " + chooser->GetWildcard()).utf8_string());
    };
    // Set before the key press, because the dialog opens and is answered while press is still
    // running.
    answers.answer = wxID_CANCEL;
    press('I', wxMOD_CONTROL);
    EXPECT_EQ(asked, std::vector<std::string>{"Choose a file to import. OPML files (*.opml)|*.opml|XML Files (*.xml)|*.xml"});
    EXPECT_EQ(answers.seen.size(), 1u) << "nothing but the file dialog";
    EXPECT_TRUE(main_is_on_top()) << "a cancelled choice does nothing";
}

TEST_F(ExchangeKeys, CtrlSPicksWithEnterAndEscapeWrites) {
    state.feeds.put(parsed("http://a.example/feed", "Alpha", "rss"));
    state.feeds.put(parsed("http://b.example/feed", "Beta", "rss"));
    open_still();
    focus(&tree());
    press('S', wxMOD_CONTROL);
    auto* pick = top<ui::export_pick_screen>();
    ASSERT_TRUE(pick);
    focus(&pick->list());
    // Both rows start checked. Enter unchecks Alpha, Down and Enter uncheck Beta, Up and Enter
    // check Alpha again, so Escape is left with one feed to write.
    press(WXK_RETURN);
    EXPECT_EQ(pick->list().row_text(0), "Unchecked Alpha");
    press(WXK_DOWN);
    press(WXK_RETURN);
    EXPECT_EQ(pick->list().row_text(1), "Unchecked Beta");
    press(WXK_UP);
    press(WXK_RETURN);
    EXPECT_EQ(pick->list().row_text(0), "Checked Alpha");
    dialog_answers answers;
    press(WXK_ESCAPE);
    ASSERT_TRUE(main_is_on_top());
    const fs::path file = savepath / "Feeds from Quillet rSS.opml";
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Great!", "1 feeds exported  to " + file.string() + "."}}));
    // The file is searched for the addresses, not the titles: Alpha's must be in it and Beta's,
    // left unchecked, must not.
    EXPECT_NE(read_file(file).find("a.example"), std::string::npos);
    EXPECT_EQ(read_file(file).find("b.example"), std::string::npos);
}

// A toggled row is read with its new state at once and spoken where the user is, from
// Enter or Space; a row toggled away from the cursor (by category) is read right too.
TEST_F(ExchangeKeys, AToggledRowIsReadAndHeardWithItsNewState) {
    // Set before the window opens. The process id makes the version differ between test processes
    // running at the same time.
    state.run.version = "pick-" + std::to_string(getpid());
    state.feeds.put(parsed("http://a.example/feed", "Alpha", "rss"));
    state.feeds.put(parsed("http://b.example/feed", "Beta", "rss"));
    state.feeds.put(parsed("http://c.example/feed", "Gamma", "news"));
    open_still();
    const std::string title = frame->GetTitle().utf8_string();
    const std::string list = "Which feeds are you exporting?";
    focus(&tree());
    press('S', wxMOD_CONTROL);
    auto* pick = top<ui::export_pick_screen>();
    ASSERT_TRUE(pick);
    focus(&pick->list());
    // The first element names std::tuple so that the list's element type can be deduced; the
    // second is then converted to it. The int casts turn the wx key enumerators into plain key
    // codes.
    for (const auto& [key, row, now] : {std::tuple{int(WXK_RETURN), 0, "Unchecked Alpha"}, {int(WXK_SPACE), 1, "Unchecked Beta"}}) {
        pick->list().focus_row(row);
        // The events from moving the cursor are pumped before the recording starts, so that what
        // is heard comes from the key and not from the move.
        pump_for(100);
        const std::string heard = accessibility_events_during(
            [&] {
                press(key);
                // The wait ends as soon as the row's text has changed, and its limit of 3 seconds
                // stays below the 4 given to the recording.
                pump_until([&] { return pick->list().row_text(row) == now; }, 3000);  // a slow machine
            },
            std::chrono::seconds(4));
        // The bars and the line end pin the whole name, as in "|Which feeds are you
        // exporting?|Unchecked Alpha" and a newline, so a longer text that merely contains it does
        // not match.
        EXPECT_NE(heard.find("|" + list + "|" + now + "\n"), std::string::npos) << now << " in:\n" << heard;
        EXPECT_EQ(pick->list().current_row(), row) << now;
    }
    EXPECT_EQ(readable_rows(title, list, 3), (std::vector<std::string>{"Unchecked Alpha", "Unchecked Beta", "Checked Gamma"}));
    EXPECT_EQ(pick->chosen().size(), 1u);

    // The menu choice is arranged first, because toggle_category asks for the category while it
    // runs. Gamma is the one feed under news.
    pick_from_menus("news");
    pick->toggle_category();  // Gamma, away from the cursor on Beta
    pump_for(100);
    EXPECT_EQ(readable_rows(title, list, 3), (std::vector<std::string>{"Unchecked Alpha", "Unchecked Beta", "Unchecked Gamma"}));
}

TEST_F(ExchangeKeys, AddSeveralIsTypedAndSavedWithAltS) {
    server.serve("/a", feed_titled("Alpha"));
    open_still();
    // Escape and Alt+B both leave without saving. The screen is opened afresh for each, as the key
    // before has closed it.
    for (const auto& [key, modifiers] : {std::pair{int(WXK_ESCAPE), wxMOD_NONE}, std::pair{int('B'), wxMOD_ALT}}) {
        frame->screens().open<ui::add_several_screen>(*frame);
        auto* screen = top<ui::add_several_screen>();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->addresses().HasFocus());
        focus(&screen->addresses());
        press(key, modifiers);
        EXPECT_TRUE(main_is_on_top()) << key;
    }
    auto& screen = frame->screens().open<ui::add_several_screen>(*frame);
    focus(&screen.addresses());
    sim.Text(server.url("/a").c_str());
    // The typed characters must reach the field before Return is pressed, or the line break could
    // land in the wrong place.
    pump_for(150);
    press(WXK_RETURN);
    sim.Text("not an address");
    pump_for(150);
    // Return has to add a line here and not save, since one address goes on each line.
    EXPECT_EQ(screen.addresses().GetValue().utf8_string(), server.url("/a") + "\nnot an address");
    dialog_answers answers;
    press('S', wxMOD_ALT);
    ASSERT_TRUE(pump_until([&] { return main_is_on_top(); }, 30000));
    pump_for(50);
    // Two lines were typed but one is an address, so the count is 1 and the other line is passed
    // over without a box of its own.
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Information.", "1 URL's found. Now processing."},
                                                {"Finished!", "1 feeds were imported."}}));
    EXPECT_TRUE(state.feeds.contains(server.url("/a")));
}

// While an import runs no key of the screens beneath is live; Tab goes between the
// gauge and the number.
TEST_F(ExchangeKeys, DuringAnImportTheKeysOfOtherScreensAreDead) {
    // An address that does not answer keeps the import running while the keys are tried.
    server.stall("/slow");
    open_still();
    ASSERT_TRUE(ui::start_import(*frame, {{server.url("/slow"), {}}}));
    auto* progress = top<ui::import_progress_screen>();
    ASSERT_TRUE(progress);
    // Once the request has arrived the worker is in the middle of its fetch, and the count of one
    // request checked further down has a firm start.
    ASSERT_TRUE(pump_until([&] { return !server.requests().empty(); }, 5000));
    focus(&progress->gauge());
    EXPECT_TRUE(progress->gauge().HasFocus());
    // A key that opened another screen would change the depth, even if that screen had closed
    // others on its way.
    const std::size_t depth = frame->screens().depth();
    dialog_answers answers;
    for (const auto& [key, modifiers] :
         {std::pair{int('I'), wxMOD_CONTROL}, std::pair{int('S'), wxMOD_CONTROL}, std::pair{int('N'), wxMOD_CONTROL},
          std::pair{int('S'), wxMOD_ALT}, std::pair{int('B'), wxMOD_ALT}, std::pair{int(WXK_ESCAPE), wxMOD_NONE}}) {
        press(key, modifiers);
        EXPECT_EQ(top<ui::import_progress_screen>(), progress) << key;
        EXPECT_EQ(frame->screens().depth(), depth) << key;
    }
    EXPECT_TRUE(answers.seen.empty());

    press(WXK_TAB);
    EXPECT_TRUE(progress->number_field().HasFocus());
    const wxString number = progress->number_field().GetValue();
    press('7');
    EXPECT_EQ(progress->number_field().GetValue(), number) << "typing changes nothing";
    press(WXK_TAB, wxMOD_SHIFT);
    EXPECT_TRUE(progress->gauge().HasFocus());
    EXPECT_EQ(server.requests().size(), 1u);
    frame->screens().close_to_bottom();  // as closing the program would: the worker stops
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(10)));
}

TEST_F(ExchangeKeys, TheUpgradeScreenTakesNoKeys) {
    server.stall("/slow");
    // With neither a category nor a newest-entry title, this record is one the upgrade has to
    // complete. It must be in place before the window opens.
    feed_record older;
    older.key = server.url("/slow");
    older.folder_title = "Slow";
    state.feeds.put(older);
    // Created before the window, since opening over older records shows a box that needs an
    // answer.
    dialog_answers answers;
    open_over_older_records();
    auto* upgrade = top<ui::store_upgrade_screen>();
    ASSERT_TRUE(upgrade);
    ASSERT_TRUE(pump_until([&] { return !server.requests().empty(); }, 10000));
    focus(&upgrade->gauge());
    EXPECT_TRUE(upgrade->gauge().HasFocus());
    for (const auto& [key, modifiers] : {std::pair{int('I'), wxMOD_CONTROL}, std::pair{int(WXK_ESCAPE), wxMOD_NONE},
                                         std::pair{int('X'), wxMOD_ALT}}) {
        press(key, modifiers);
        EXPECT_EQ(top<ui::store_upgrade_screen>(), upgrade) << key;
        // The upgrade screen is itself the bottom one, with no main screen beneath, so a depth of
        // 1 means that no key opened or closed anything.
        EXPECT_EQ(frame->screens().depth(), 1u) << key;
    }
    // The fetch would otherwise stay stalled. Stopping the workers ends the upgrade, and the main
    // screen follows.
    state.workers.request_stop();
    ASSERT_TRUE(pump_until([&] { return top<ui::main_screen>() != nullptr; }, 10000));
}

}  // namespace
