// Keys pressed on the main screen, as a user presses them.
#include "window_fixture.h"

#include <wx/uiaction.h>

using namespace quillet;
using namespace quillet::testing;

namespace {

// Sends simulated keystrokes to a real main window and checks that the accelerators reach their
// commands. Each press follows a call to focus_tree, and both helpers run the event loop
// afterwards, so a command's effects are in place before the checks read them.
class MainKeys : public WindowTest {
protected:
    // Puts the pointer over the tree: without a window manager the keyboard follows the pointer.
    void focus_tree() {
        frame->Raise();
        frame->feeds->SetFocus();
        const wxRect r = frame->feeds->GetScreenRect();
        sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        pump_for(100);
    }
    void press(int key, int modifiers) {
        sim.Char(key, modifiers);
        pump_for(150);
    }
    wxUIActionSimulator sim;
};

}  // namespace

TEST_F(MainKeys, EachKeyRunsItsCommandOnceAfterManyReturns) {
    g.feeds.put(record("k1", "Daily", "rss"));
    open();
    wxCommandEvent back;
    // Makes three trips to another screen and back. If tomain added the key bindings again on each
    // return, one press would open several boxes and seen.size() would exceed 1.
    for (int i = 0; i < 3; ++i) {
        frame->panel->Hide();
        frame->panel2 = new wxPanel(frame);
        frame->showpanel(frame->panel2);
        frame->tomain(back);
    }
    frame->feeds->focus_item(frame->feeds->find_feed("k1"));
    const struct {
        const char* what;
        int key;
        int modifiers;
    } cases[] = {
        {"Ctrl+D, stored in lower case", 'D', wxMOD_CONTROL},
        {"Ctrl+E", 'E', wxMOD_CONTROL},
        {"Alt+X", 'X', wxMOD_ALT},
    };
    for (const auto& c : cases) {
        focus_tree();
        // A new hook for each case starts with an empty list.
        dialog_answers answers;
        press(c.key, c.modifiers);
        ASSERT_EQ(answers.seen.size(), 1u) << c.what;
        EXPECT_EQ(answers.seen[0].message, "This function is not available yet.") << c.what;
    }

    focus_tree();
    press('Q', wxMOD_ALT);
    EXPECT_EQ(exit_status, 0) << "Alt+Q closes";
}
