/*
 * Edits the global hot keys one action at a time through a single set of boxes and one key list.
 * The editor holds a working copy of all actions; selecting another action passes it what the
 * controls show and fills them from the new entry. Nothing reaches the settings until the keys are
 * applied, which first checks that each has a modifier, then stores and registers them. Leaving
 * any other way drops the edits.
 */
#include "ui/screens/settings/keyboard_screen.h"

#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/global_hotkeys.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/named_check_box.h"

namespace quillet::ui {

// Delegates so that the stored keys are checked once, and the working copy and the list of
// replaced actions come from the same result.
keyboard_screen::keyboard_screen(main_frame& frame)
    : keyboard_screen(frame, usable_hotkeys(frame.state().settings.get(&user_settings::global_hotkeys))) {}

keyboard_screen::keyboard_screen(main_frame& frame, const checked_hotkeys& stored)
    : screen(&frame), frame_(frame), editor_(stored.keys), replaced_(stored.replaced) {
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::keyboard));
    p->SetBackgroundColour(*wxWHITE);
    actions_ = new keyed_list(p, "Keys.", wxSize(160, 160));
    // The row number serves as the action's index in show_action, so the rows must keep the order
    // of the names.
    for (const auto& name : hotkey_action_names()) actions_->append_row(name);
    windows_ = new named_check_box(p, "Windows.");
    control_ = new named_check_box(p, "Control.");
    alt_ = new named_check_box(p, "Alt.");
    platform::set_accessible_name(alt_, "Alt");
    shift_ = new named_check_box(p, "Shift.");
    key_list_ = new keyed_list(p, "Key.", wxSize(100, 300));
    // Rows follow hotkey_key_choices() one to one; on_screen uses the row as an index into it.
    for (const auto& choice : hotkey_key_choices()) key_list_->append_row(choice.text);

    screen_row row(p);
    for (wxWindow* w :
         {static_cast<wxWindow*>(actions_), static_cast<wxWindow*>(windows_), static_cast<wxWindow*>(control_),
          static_cast<wxWindow*>(alt_), static_cast<wxWindow*>(shift_), static_cast<wxWindow*>(key_list_)})
        row.add(w);
    row.add(make_button(p, "Apply and go back.", [this] { apply_and_go_back(); }));

    actions_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                   [this](wxDataViewEvent&) { frame_.guarded([this] { show_action(actions_->current_row()); }); });
    actions_->focus_row(0);
    // Fills the controls whether or not focusing the row raised a selection event. If it did,
    // action 0 is already shown and this call returns early.
    show_action(0);
}

std::vector<screen_key> keyboard_screen::keys() {
    return {{wxACCEL_ALT, 'A', [this] { apply_and_go_back(); }}};
}

wxWindow* keyboard_screen::first_focus() { return actions_; }

void keyboard_screen::tell_defaults_shown() {
    if (replaced_.empty()) return;
    frame_.tell("Warning.", wxString::FromUTF8("The stored hot keys of " + action_list(replaced_) +
                                               " are not ones this version offers, so the screen shows their "
                                               "defaults."));
}

// The key list always has a row under its cursor once an action is shown.
hotkey_entry keyboard_screen::on_screen() const {
    const auto& choices = hotkey_key_choices();
    const int row = key_list_->current_row();
    const bool on_a_row = row >= 0 && static_cast<std::size_t>(row) < choices.size();
    // Without a valid row the code is 0. With the cursor on row 2, it is the code of choices[2].
    const int code = on_a_row ? choices[static_cast<std::size_t>(row)].code : 0;
    return make_hotkey({alt_->GetValue(), control_->GetValue(), shift_->GetValue(), windows_->GetValue()}, code);
}

void keyboard_screen::show_action(int row) {
    // Row -1, or one past the last action, leaves the controls and the editor as they are.
    if (row < 0 || static_cast<std::size_t>(row) >= kHotkeyActions) return;
    const auto action = static_cast<std::size_t>(row);
    if (editor_.shown() == action) return;  // a repeated selection of the action shown
    // on_screen() must be read here, before the boxes below are overwritten, or the edits to the
    // action being left would be lost.
    const hotkey_entry& next = editor_.show(action, on_screen());
    const modifier_boxes boxes = boxes_of(next);
    alt_->SetValue(boxes.alt);
    control_->SetValue(boxes.control);
    shift_->SetValue(boxes.shift);
    windows_->SetValue(boxes.windows);
    // A key that is not in the list puts the cursor on row 0.
    key_list_->focus_row(hotkey_key_row(next.key).value_or(0));
    panel()->Refresh();
}

void keyboard_screen::apply_and_go_back() {
    // Edits otherwise reach the editor only when another action is selected, so the action still
    // on screen has to be stored before the check.
    editor_.store(on_screen());
    // One action without a modifier holds back the whole set: the screen stays open, and neither
    // the settings nor the registered keys change.
    if (const auto bare = editor_.without_modifier(); !bare.empty())
        return frame_.tell("Error.", wxString::FromUTF8("A global hot key needs at least one of Windows, Control or "
                                                        "Alt. Please tick one for " +
                                                        action_list(bare) + "."));
    const hotkey_set& keys = editor_.keys();
    frame_.state().settings.update([&](user_settings& s) { s.global_hotkeys.assign(keys.begin(), keys.end()); });
    // Comes after the update because it is given the frame and not the new keys.
    register_global_hotkeys(frame_);
    go_back();
}

void keyboard_screen::go_back() { frame_.screens().close(*this); }

// The screen is opened first, so the warning about defaults comes when they are already on it.
void open_keyboard_screen(main_frame& frame) { frame.screens().open<keyboard_screen>(frame).tell_defaults_shown(); }

}  // namespace quillet::ui
