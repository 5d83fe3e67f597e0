// The keyboard screen: the five global hot-key actions, and for the one shown its
// modifiers and key. "Apply and go back." stores the five and registers them again.
#pragma once

#include "core/settings/hotkey_table.h"
#include "ui/screen_stack.h"

#include <wx/button.h>

#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;
class named_check_box;

class keyboard_screen : public screen {
public:
    explicit keyboard_screen(main_frame& frame);

    // Escape leaves without changing the hot keys; Alt+A applies them.
    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;

    // Tells the user which stored hot keys the screen shows at their defaults.
    void tell_defaults_shown();
    // Keeps what is shown for the action being left, then shows the one in this row.
    void show_action(int row);
    void apply_and_go_back();
    void go_back() override;

    keyed_list& actions() { return *actions_; }
    keyed_list& key_list() { return *key_list_; }
    named_check_box& windows_box() { return *windows_; }
    named_check_box& control_box() { return *control_; }
    named_check_box& alt_box() { return *alt_; }
    named_check_box& shift_box() { return *shift_; }

private:
    keyboard_screen(main_frame& frame, const checked_hotkeys& stored);
    hotkey_entry on_screen() const;

    main_frame& frame_;
    hotkey_editor editor_;
    std::vector<std::size_t> replaced_;
    keyed_list* actions_;
    named_check_box* windows_;
    named_check_box* control_;
    named_check_box* alt_;
    named_check_box* shift_;
    keyed_list* key_list_;
};

// Opens the screen and says which stored hot keys it could not show.
void open_keyboard_screen(main_frame& frame);

}  // namespace quillet::ui
