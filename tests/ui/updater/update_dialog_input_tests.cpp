// The new-version dialog under real key presses, in its own modal loop.
#include "updater_fixture.h"

#include <wx/app.h>
#include <wx/uiaction.h>

#include <chrono>

using namespace quillet;
using namespace quillet::testing;
using updater::update_answer;

namespace {

class UpdateDialogKeys : public UpdaterTest, protected real_keys {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        unsetenv("QUILLET_MAKER_BASE");  // only the dialog, no check
        open();
        frame->pulse().stop();
    }

    // Shows the dialog modally and runs `keys` inside its loop; what it answered.
    update_answer run_dialog(const std::function<void(ui::update_dialog&)>& keys) {
        ui::update_dialog dialog(frame.get(), "3.8.2", {"3.9", "First change.\nSecond change."},
                                 [this] { ++pages_opened; });
        bool still_open = false;
        wxTheApp->CallAfter([&] {
            // Without a window manager the keyboard follows the pointer.
            dialog.Raise();
            const wxRect r = dialog.notes().GetScreenRect();
            sim.MouseMove(r.GetLeft() + 20, r.GetTop() + 20);
            pump_until([&] {
                wxWindow* focus = wxWindow::FindFocus();
                return focus && wxGetTopLevelParent(focus) == &dialog;
            }, 3000);
            keys(dialog);
            pump_for(100);
            if (dialog.IsModal()) {  // the keys did not answer: end it so the test goes on
                still_open = true;
                dialog.EndModal(wxID_CANCEL);
            }
        });
        const update_answer answer = ui::update_dialog::answer_of(dialog.ShowModal());
        EXPECT_FALSE(still_open) << "the keys closed the dialog";
        return answer;
    }
    static std::string focused_label() {
        wxWindow* w = wxWindow::FindFocus();
        return w ? w->GetName().utf8_string() : "";
    }

    int pages_opened = 0;
};

TEST_F(UpdateDialogKeys, TabWalksNotesThenButtonsAndEnterAnswers) {
    std::vector<std::string> focus_path;
    const update_answer answer = run_dialog([&](ui::update_dialog&) {
        focus_path.push_back(focused_label());
        for (int i = 0; i < 3; ++i) {
            press(WXK_TAB);
            focus_path.push_back(focused_label());
        }
        press(WXK_RETURN);  // the newsletter, and the focus back in the notes
        focus_path.push_back(focused_label());
        press(WXK_TAB);
        press(WXK_RETURN);
    });
    EXPECT_EQ(focus_path, (std::vector<std::string>{"Changes.", "Update now.", "Skip.",
                                                    "Subscribe to the updates and new releases newsletter.",
                                                    "Changes."}));
    EXPECT_EQ(pages_opened, 1);
    EXPECT_EQ(answer, update_answer::update_now);
}

TEST_F(UpdateDialogKeys, SkipAndEscapeBothSkip) {
    EXPECT_EQ(run_dialog([&](ui::update_dialog&) {
                  press(WXK_TAB);
                  press(WXK_TAB);
                  press(WXK_RETURN);
              }),
              update_answer::skip);
    EXPECT_EQ(run_dialog([&](ui::update_dialog&) { press(WXK_ESCAPE); }), update_answer::skip);
    EXPECT_EQ(run_dialog([&](ui::update_dialog& dialog) {
                  // Keys that would type into the notes change nothing: they are read-only.
                  press('x');
                  press(WXK_DELETE);
                  EXPECT_EQ(dialog.notes().GetValue(), "First change.\nSecond change.");
                  press(WXK_ESCAPE);
              }),
              update_answer::skip);
    EXPECT_EQ(pages_opened, 0);
}

// The download window has no keys of its own; the focus is on its gauge, where a
// screen reader reads the progress.
TEST_F(UpdaterTest, DownloadWindowPutsTheFocusOnTheGauge) {
    const std::string name = updater::installer_file_name("Quillet RSS", "3.9");
    answer_gate installer;
    maker.version_file("3.9/Notes");
    maker.installer(name, std::string(4096, 'b'));
    maker.route(name, [wait = installer.waiter()](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(4096, "application/octet-stream", [wait](std::size_t, std::size_t, httplib::DataSink&) {
            wait();
            return false;
        });
    });
    dialog_answers answers;
    answers.answer = wxID_YES;
    auto& checker = open_checking();
    ASSERT_TRUE(check_over(checker));
    wxWeakRef<ui::download_window> window = checker.downloads();
    ASSERT_TRUE(window);
    wxUIActionSimulator sim;
    window->Raise();
    const wxRect r = window->GetScreenRect();
    sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
    EXPECT_TRUE(pump_until([&] { return wxWindow::FindFocus() == &window->gauge(); }, 3000));
    window->Close();
    installer.open();
    EXPECT_TRUE(pump_until([&] { return !window; }, 5000));
}

}  // namespace
