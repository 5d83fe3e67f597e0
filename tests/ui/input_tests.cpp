// Keys pressed on the main screen, as a user presses them.
#include "ui_fixture.h"

#include <wx/uiaction.h>

using namespace quillet;
using namespace quillet::testing;

namespace {

class MainKeys : public WindowTest, protected real_keys {
protected:
    // Puts the pointer over the tree: without a window manager the keyboard follows the pointer.
    void focus_tree() {
        frame->Raise();
        tree().SetFocus();
        const wxRect r = tree().GetScreenRect();
        sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        pump_for(100);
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

// Each main key that opens a screen opens exactly one, however often the main screen
// came back; the action menu and the file dialog come once too.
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
    } screen_keys[] = {
        {"Alt+S", 'S', wxMOD_ALT},     {"Ctrl+D", 'D', wxMOD_CONTROL}, {"Ctrl+N", 'N', wxMOD_CONTROL},
        {"Alt+X", 'X', wxMOD_ALT},     {"Alt+B", 'B', wxMOD_ALT},      {"Ctrl+E", 'E', wxMOD_CONTROL},
    };
    for (const auto& c : screen_keys) {
        focus_tree();
        dialog_answers answers;
        press(c.key, c.modifiers);
        EXPECT_EQ(frame->screens().depth(), 2u) << c.what << " opens one screen";
        EXPECT_TRUE(answers.seen.empty()) << c.what;
        frame->screens().close_to_bottom();
        tree().focus_item(tree().find_feed("k1"));
    }

    focus_tree();
    dialog_answers file_dialogs;
    file_dialogs.answer = wxID_CANCEL;
    press('I', wxMOD_CONTROL);
    EXPECT_EQ(file_dialogs.seen.size(), 1u) << "Ctrl+I asks for one file";

    focus_tree();
    press('S', wxMOD_CONTROL);
    EXPECT_EQ(frame->screens().depth(), 2u) << "Ctrl+S opens one pick list";
    frame->screens().close_to_bottom();

    focus_tree();
    press('A', wxMOD_ALT);
    EXPECT_EQ(menus_shown.size(), 1u) << "Alt+A shows the action menu once";

    focus_tree();
    press('Q', wxMOD_ALT);
    EXPECT_EQ(exit_status, 0) << "Alt+Q closes";
}
