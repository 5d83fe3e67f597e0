// System-wide hot keys through X11 key grabs on the root window.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quillet::platform {

// Modifier flags and key codes keep the values the stored settings hold.
inline constexpr unsigned mod_alt = 1;
inline constexpr unsigned mod_control = 2;
inline constexpr unsigned mod_shift = 4;
inline constexpr unsigned mod_win = 8;
inline constexpr int vk_left = 0x25;
inline constexpr int vk_up = 0x26;
inline constexpr int vk_right = 0x27;
inline constexpr int vk_down = 0x28;

// Presses arrive on the window thread (the GLib main loop), as on_press(id).
// Without an X display (none, or a Wayland session) every registration fails.
class global_hotkeys {
public:
    // display_name: an X display such as ":0"; empty means the session's own.
    explicit global_hotkeys(std::function<void(int id)> on_press, const std::string& display_name = {});
    ~global_hotkeys();
    global_hotkeys(const global_hotkeys&) = delete;
    global_hotkeys& operator=(const global_hotkeys&) = delete;

    // False when the key code is unknown, the combination is taken (here or by another program)
    // or there is no display. Registering an id again replaces its earlier key.
    bool register_key(int id, unsigned modifiers, int keycode);
    void unregister_key(int id);
    void unregister_all();

private:
    struct grab {
        unsigned keycode;  // X key code
        unsigned mask;     // X modifier mask
    };
    struct x_state;

    std::function<void(int)> on_press_;
    std::unique_ptr<x_state> x_;
    std::map<int, grab> grabs_;

    void ungrab(const grab& g);
    void deliver_pending();
};

}  // namespace quillet::platform
