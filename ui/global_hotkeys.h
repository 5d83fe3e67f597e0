// The player's five global hot keys, registered from the settings: they work while
// another program has the focus.
#pragma once

#include "ui/screens/player/episode_actions.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet::platform {
class global_hotkeys;
}

namespace quillet::ui {

class main_frame;

class player_hotkeys {
public:
    explicit player_hotkeys(main_frame& frame);
    ~player_hotkeys();
    player_hotkeys(const player_hotkeys&) = delete;
    player_hotkeys& operator=(const player_hotkeys&) = delete;

    // Releases the keys registered before, then registers the five of the settings
    // when they are enabled. Answers the actions left without a key: a combination
    // without a modifier or taken by another program (or an earlier action) is refused.
    std::vector<std::size_t> register_from_settings();
    void release();
    bool is_registered(std::size_t action) const { return action < registered_.size() && registered_[action]; }

    // Where a pressed hot key goes; tests replace it.
    std::function<void(player_command)> on_command;

private:
    void pressed(int id);

    main_frame& frame_;
    std::unique_ptr<platform::global_hotkeys> keys_;  // the display is opened at the first registration
    std::array<bool, 5> registered_{};
};

// "These actions have no global hot key ...: Volume up, Skip back."
std::string hotkeys_missing_message(const std::vector<std::size_t>& actions);

// Registers the keys again and tells the user which actions were left without one.
void register_global_hotkeys(main_frame& frame);

}  // namespace quillet::ui
