// The five global hot keys as the keyboard screen shows them: the actions, the keys
// on offer, how a combination is encoded, and which stored entries can be used.
#pragma once

#include "core/settings/settings.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

inline constexpr std::size_t kHotkeyActions = 5;
using hotkey_set = std::array<hotkey_entry, kHotkeyActions>;

// "Volume up", "Volume down", "Skip back", "Skip forward", "Play and pause": the order
// of the stored list.
const std::array<std::string, kHotkeyActions>& hotkey_action_names();

struct hotkey_key_choice {
    std::string text;  // "up", "down", "left", "right", "a" ... "z"
    int code;
};
// The 30 keys on offer, in the order the list shows them.
const std::vector<hotkey_key_choice>& hotkey_key_choices();
// The row of a key code in that list; nothing for a key not on offer.
std::optional<int> hotkey_key_row(int code);

struct modifier_boxes {
    bool alt = false, control = false, shift = false, windows = false;
    bool operator==(const modifier_boxes&) const = default;
};
// The entry for ticked boxes and a key; the stored box states follow the modifiers.
hotkey_entry make_hotkey(const modifier_boxes& boxes, int code);
modifier_boxes boxes_of(const hotkey_entry& entry);
// A global key needs Alt, Control or Windows: a bare letter or arrow, or Shift with a
// letter, would be taken from every program.
bool has_modifier(const hotkey_entry& entry);
// A key on offer with one of those modifiers.
bool is_usable_hotkey(const hotkey_entry& entry);

// Control+Windows+Up, then Control+Shift+Windows with Down, Left, Right and P.
hotkey_set default_hotkeys();

struct checked_hotkeys {
    hotkey_set keys;
    std::vector<std::size_t> replaced;  // actions whose stored entry was missing or unusable
};
// Five entries from what the settings hold: each usable one as stored (its box states
// made to agree with its modifiers), anything else the action's default.
checked_hotkeys usable_hotkeys(const std::vector<hotkey_entry>& stored);

// "Volume up, Skip back".
std::string action_list(const std::vector<std::size_t>& actions);

// Store and show: the combination on screen belongs to the action shown; moving to
// another action keeps it in the working set before the next one is shown.
class hotkey_editor {
public:
    explicit hotkey_editor(const hotkey_set& keys) : keys_(keys) {}

    // Stores `on_screen` for the action shown (when one is), then answers what to show
    // for `action`, which becomes the one shown.
    const hotkey_entry& show(std::size_t action, const hotkey_entry& on_screen);
    // Stores `on_screen` for the action shown, if any.
    void store(const hotkey_entry& on_screen);

    std::optional<std::size_t> shown() const { return shown_; }
    const hotkey_set& keys() const { return keys_; }
    // Actions whose combination has no modifier but Shift, or none at all.
    std::vector<std::size_t> without_modifier() const;

private:
    hotkey_set keys_;
    std::optional<std::size_t> shown_;
};

}  // namespace quillet
