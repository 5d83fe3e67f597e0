// The episode selector, the archive download's screen and the downloads manager under
// real key presses.
#include "downloads_fixture.h"

#include "ui/widgets/text_prompt.h"

using namespace quillet;
using namespace quillet::testing;
using shown = dialog_answers::shown;
namespace fs = std::filesystem;

namespace {

// Works the episode selector, the archive screen and the downloads manager with simulated key
// presses, so that focus order and key handling are tested along with the handlers behind them.
// Each test puts the focus on a known control, presses keys and then reads the rows, the focused
// window or the files on disk. The focus has to be set first, because a key goes to whichever
// control holds it.
class DownloadKeys : public DownloadsTest, protected real_keys {
protected:
    wxWindow* focused() { return wxWindow::FindFocus(); }
};

TEST_F(DownloadKeys, EnterTurnsARowOverAndTabReachesTheButtons) {
    // A has season 1 and B has none. The dialog is shown without being modal, so the test can go
    // on pressing keys, and it is created with `new` because `Destroy()` deletes it later.
    auto* dialog = new ui::episode_selector_dialog(
        frame.get(), {{{"a", "a", "A", std::string("1")}, {"b", "b", "B", std::nullopt}}, {"1"}});
    dialog->Show();
    pump_for(100);
    focus(&dialog->list());
    press(WXK_DOWN);
    press(WXK_RETURN);
    EXPECT_EQ(rows(dialog->list()), (std::vector<std::string>{"Checked A", "Unchecked B"}));
    EXPECT_EQ(dialog->list().current_row(), 1) << "the cursor stays on the row";

    press(WXK_TAB);
    ASSERT_NE(dynamic_cast<wxButton*>(focused()), nullptr);
    EXPECT_EQ(focused()->GetLabel(), "Toggle All.");
    press(WXK_SPACE);
    // With one row checked and one not, Toggle All unchecks both; it does not invert each row.
    EXPECT_EQ(rows(dialog->list()), (std::vector<std::string>{"Unchecked A", "Unchecked B"}));
    EXPECT_EQ(focused(), dialog->list().GetMainWindow());

    // The only season on offer is "1", so A turns over and B, which has no season, stays as it
    // was.
    dialog->pick_from_menu = [](wxMenu& menu) { return menu.GetMenuItems().front()->GetId(); };
    focus(dialog->season_button());
    press(WXK_SPACE);
    EXPECT_EQ(rows(dialog->list()), (std::vector<std::string>{"Checked A", "Unchecked B"}));
    dialog->Destroy();
    pump_for(20);
}

TEST_F(DownloadKeys, TheArchiveScreenTabsThroughItsControlsAndEscapeHidesIt) {
    // Keeps the first episode from finishing, so the screen stays up while its controls are tabbed
    // through.
    server.stall("/one.mp3");
    dialog_answers answers;
    download_archive(answers);
    auto* screen = top<ui::archive_screen>();
    ASSERT_NE(screen, nullptr);
    focus(&screen->file_gauge());
    EXPECT_EQ(focused(), &screen->file_gauge());
    press(WXK_TAB);
    EXPECT_EQ(focused(), &screen->archive_gauge());
    press(WXK_TAB);
    EXPECT_EQ(focused(), &screen->abort_button());
    press(WXK_TAB);
    EXPECT_EQ(focused(), &screen->hide_button());

    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(session().running());
    session().show();
    ASSERT_NE(top<ui::archive_screen>(), nullptr);
    // Asked for again instead of using `screen`, so nothing here depends on the hidden screen
    // object having been kept.
    focus(&top<ui::archive_screen>()->abort_button());
    press(WXK_SPACE);
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(answers.seen.back().message.starts_with("The download was aborted.")) << answers.seen.back().message;
}

TEST_F(DownloadKeys, F2RenamesDeleteDeletesAndEscapeLeaves) {
    // Written before the manager opens, so that both files are in the tree it shows.
    quillet::testing::write_file(downloads() / "One.mp3", "one");
    quillet::testing::write_file(downloads() / "Two.mp3", "two");
    main().run(ui::main_command::view_downloads);
    auto* screen = top<ui::downloads_screen>();
    ASSERT_NE(screen, nullptr);
    focus(&screen->tree());
    press(WXK_DOWN);
    press(WXK_DOWN);  // the root, its folder, the first file

    dialog_answers answers;
    answers.on_dialog = [](wxDialog* d) {
        if (auto* q = dynamic_cast<ui::text_prompt*>(d)) q->SetValue("First.mp3");
    };
    press(WXK_F2);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(read_file(downloads() / "First.mp3"), "one");

    answers.answer = wxID_YES;
    // The cursor is still on the renamed file, so one step down reaches Two.mp3.
    press(WXK_DOWN);
    press(WXK_DELETE);
    EXPECT_EQ(answers.seen.back(), (shown{"Confirmation.", "Are you sure you want to delete this file?"}));
    EXPECT_FALSE(fs::exists(downloads() / "Two.mp3"));
    EXPECT_TRUE(fs::exists(downloads() / "First.mp3"));

    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
}

}  // namespace
