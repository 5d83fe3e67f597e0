/*
 * Ties the stored key combinations to the player's commands. An action's position in the settings
 * is also its index in kCommands and registered_, and its registration identifier is that position
 * plus one, so the order of all three must stay the same. A press comes back as an identifier,
 * which pressed() turns into a command for on_command.
 */
#include "ui/global_hotkeys.h"

#include "core/settings/hotkey_table.h"
#include "core/state/app_state.h"
#include "platform/gui/hotkeys.h"
#include "ui/main_frame.h"

namespace quillet::ui {

namespace {
// In the order of the stored hot keys.
constexpr std::array<player_command, kHotkeyActions> kCommands = {
    player_command::volume_up, player_command::volume_down, player_command::skip_back, player_command::skip_forward,
    player_command::play_pause};

// Registration identifiers start at 1.
int id_of(std::size_t action) { return static_cast<int>(action) + 1; }
}  // namespace

player_hotkeys::player_hotkeys(main_frame& frame)
    : on_command([&frame](player_command command) { run_player_command(frame, command); }), frame_(frame) {}

// Defined here because the unique_ptr member needs the complete type of platform::global_hotkeys,
// which the header only declares.
player_hotkeys::~player_hotkeys() = default;

std::vector<std::size_t> player_hotkeys::register_from_settings() {
    release();
    // A copy, so that all keys of one round come from the same state of the settings.
    const user_settings settings = frame_.state().settings.copy();
    // With hot keys switched off the old ones are already released, and the empty answer means no
    // warning.
    if (!settings.global_hotkeys_enabled) return {};
    if (!keys_) keys_ = std::make_unique<platform::global_hotkeys>([this](int id) { pressed(id); });
    std::vector<std::size_t> missing;
    for (std::size_t action = 0; action < kHotkeyActions; ++action) {
        // The size is tested first, since the stored list may be shorter than the number of
        // actions; an action beyond its end counts as missing.
        const bool usable =
            action < settings.global_hotkeys.size() && is_usable_hotkey(settings.global_hotkeys[action]);
        registered_[action] = usable && keys_->register_key(id_of(action), settings.global_hotkeys[action].modifiers,
                                                            settings.global_hotkeys[action].key);
        if (!registered_[action]) missing.push_back(action);
    }
    return missing;
}

void player_hotkeys::release() {
    if (keys_) keys_->unregister_all();
    registered_.fill(false);
}

void player_hotkeys::pressed(int id) {
    // Identifiers outside the table are ignored. Identifier 3 gives index 2, skip_back.
    if (id < 1 || id > static_cast<int>(kCommands.size())) return;
    frame_.guarded([&] { on_command(kCommands[static_cast<std::size_t>(id - 1)]); });
}

std::string hotkeys_missing_message(const std::vector<std::size_t>& actions) {
    return "These actions have no global hot key, because their key combination could not be registered (it needs "
           "at least one of Windows, Control or Alt, and another program or another action may be using it): " +
           action_list(actions) + ".";
}

// Stays silent when every key was registered, and also when hot keys are disabled.
void register_global_hotkeys(main_frame& frame) {
    const auto missing = frame.hotkeys().register_from_settings();
    if (!missing.empty()) frame.tell("Warning.", wxString::FromUTF8(hotkeys_missing_message(missing)));
}

}  // namespace quillet::ui
