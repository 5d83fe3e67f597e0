/*
 * Converts hot keys between stored entries and the boxes and key rows of the keyboard screen, and
 * replaces entries that cannot be used. An action is known by its index alone, so the names, the
 * defaults and the slots of a hotkey_set must keep the same order. usable_hotkeys makes a full set
 * from the stored list, and hotkey_editor holds a working set while the user moves between
 * actions.
 */
#include "core/settings/hotkey_table.h"

#include "core/settings/settings_form.h"

namespace quillet {

namespace {
// Shift is no modifier of its own: Shift and a letter is the capital letter every program types.
constexpr unsigned kKeyModifiers = MOD_ALT | MOD_CONTROL | MOD_WIN;
}

const std::array<std::string, kHotkeyActions>& hotkey_action_names() {
    static const std::array<std::string, kHotkeyActions> names = {"Volume up", "Volume down", "Skip back",
                                                                  "Skip forward", "Play and pause"};
    return names;
}

const std::vector<hotkey_key_choice>& hotkey_key_choices() {
    static const std::vector<hotkey_key_choice> choices = [] {
        std::vector<hotkey_key_choice> c = {{"up", VK_UP}, {"down", VK_DOWN}, {"left", VK_LEFT}, {"right", VK_RIGHT}};
        // The text is the small letter, the code that of the capital: for "p", 112 - 97 + 65 = 80.
        for (char letter = 'a'; letter <= 'z'; ++letter) c.push_back({std::string(1, letter), letter - 'a' + 'A'});
        return c;
    }();
    return choices;
}

std::optional<int> hotkey_key_row(int code) {
    const auto& choices = hotkey_key_choices();
    // The arrows take rows 0 to 3, so the code of A gives row 4 and that of Z row 29.
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].code == code) return static_cast<int>(i);
    return std::nullopt;
}

hotkey_entry make_hotkey(const modifier_boxes& boxes, int code) {
    unsigned modifiers = 0;
    if (boxes.alt) modifiers |= MOD_ALT;
    if (boxes.control) modifiers |= MOD_CONTROL;
    if (boxes.shift) modifiers |= MOD_SHIFT;
    if (boxes.windows) modifiers |= MOD_WIN;
    return {modifiers, code, {boxes.alt, boxes.control, boxes.shift, boxes.windows}};
}

// Reads the modifiers and not the stored box states, so where the two disagree the modifiers win.
modifier_boxes boxes_of(const hotkey_entry& entry) {
    return {(entry.modifiers & MOD_ALT) != 0, (entry.modifiers & MOD_CONTROL) != 0, (entry.modifiers & MOD_SHIFT) != 0,
            (entry.modifiers & MOD_WIN) != 0};
}

bool has_modifier(const hotkey_entry& entry) { return (entry.modifiers & kKeyModifiers) != 0; }

// The row is tested for being there, not for its number, so Up at row 0 passes.
bool is_usable_hotkey(const hotkey_entry& entry) { return has_modifier(entry) && hotkey_key_row(entry.key); }

hotkey_set default_hotkeys() {
    const modifier_boxes control_shift_windows{.control = true, .shift = true, .windows = true};
    return {make_hotkey({.control = true, .windows = true}, VK_UP), make_hotkey(control_shift_windows, VK_DOWN),
            make_hotkey(control_shift_windows, VK_LEFT), make_hotkey(control_shift_windows, VK_RIGHT),
            make_hotkey(control_shift_windows, 'P')};
}

checked_hotkeys usable_hotkeys(const std::vector<hotkey_entry>& stored) {
    // Starting from the defaults means a slot that fails below only needs its index noted.
    checked_hotkeys out{default_hotkeys(), {}};
    for (std::size_t i = 0; i < kHotkeyActions; ++i) {
        // The size test must come first, as the stored list can be shorter: with three usable
        // entries, 3 and 4 land in replaced. Entries beyond the fifth are ignored.
        if (i < stored.size() && is_usable_hotkey(stored[i]))
            out.keys[i] = make_hotkey(boxes_of(stored[i]), stored[i].key);
        else
            out.replaced.push_back(i);
    }
    return out;
}

std::string action_list(const std::vector<std::size_t>& actions) {
    std::vector<std::string> names;
    for (std::size_t i : actions)
        if (i < kHotkeyActions) names.push_back(hotkey_action_names()[i]);
    return list_of_names(names);
}

const hotkey_entry& hotkey_editor::show(std::size_t action, const hotkey_entry& on_screen) {
    // at() throws for an index out of range before anything is stored or changed. The reference
    // points into keys_, so asking for the action already shown answers the combination just
    // stored.
    const hotkey_entry& next = keys_.at(action);
    store(on_screen);
    shown_ = action;
    return next;
}

void hotkey_editor::store(const hotkey_entry& on_screen) {
    // Before the first show no action owns what is on screen, so it is dropped.
    if (shown_) keys_[*shown_] = on_screen;
}

std::vector<std::size_t> hotkey_editor::without_modifier() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < kHotkeyActions; ++i)
        if (!has_modifier(keys_[i])) out.push_back(i);
    return out;
}

}  // namespace quillet
