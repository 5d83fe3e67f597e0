// Keys pressed on the main screen, as a user presses them.
#include "ui_fixture.h"

#include <wx/uiaction.h>

using namespace quillet;
using namespace quillet::testing;

namespace {

class MainKeys : public WindowTest {
protected:
    // Puts the pointer over the tree: without a window manager the keyboard follows the pointer.
    void focus_tree() {
        frame->Raise();
        tree().SetFocus();
        const wxRect r = tree().GetScreenRect();
        sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        pump_for(100);
    }
    void press(int key, int modifiers) {
        sim.Char(key, modifiers);
        pump_for(150);
    }
    wxUIActionSimulator sim;
};

class empty_screen : public ui::screen {
public:
    explicit empty_screen(wxWindow* frame) : screen(frame) { button = new wxButton(panel(), wxID_ANY, "Back."); }
    wxWindow* first_focus() override { return button; }
    wxButton* button;
};

}  // namespace

// The main keys whose screens this version lacks and the action menu, each once per
// press however often the main screen came back.
TEST_F(MainKeys, EachKeyRunsItsCommandOnceAfterManyReturns) {
    state.feeds.put(record("k1", "Daily", "rss"));
    open();
    for (int i = 0; i < 3; ++i) frame->screens().close(frame->screens().open<empty_screen>(frame.get()));
    pick_from_menus("");
    tree().focus_item(tree().find_feed("k1"));
    const struct {
        const char* what;
        int key;
        int modifiers;
    } unavailable[] = {
        {"Ctrl+S", 'S', wxMOD_CONTROL}, {"Alt+X", 'X', wxMOD_ALT}, {"Ctrl+I", 'I', wxMOD_CONTROL},
    };
    for (const auto& c : unavailable) {
        focus_tree();
        dialog_answers answers;
        press(c.key, c.modifiers);
        ASSERT_EQ(answers.seen.size(), 1u) << c.what;
        EXPECT_EQ(answers.seen[0].message, "This function is not available yet.") << c.what;
    }

    focus_tree();
    press('A', wxMOD_ALT);
    EXPECT_EQ(menus_shown.size(), 1u) << "Alt+A shows the action menu once";

    focus_tree();
    press('Q', wxMOD_ALT);
    EXPECT_EQ(exit_status, 0) << "Alt+Q closes";
}
