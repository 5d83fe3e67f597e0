// The persisted settings: plain data, stored as one JSON array in a fixed order
// (settings_file.h). Names differ from the order's historic names, noted beside each.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

inline constexpr const char* kVersion = "3.8.2";
inline constexpr const char* kSettingsFileName = "Quillet RSS Settings.dat";

// Modifier flags and key codes as the settings file stores them.
enum hotkey_modifier : unsigned { MOD_ALT = 1, MOD_CONTROL = 2, MOD_SHIFT = 4, MOD_WIN = 8 };
inline constexpr int VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;

struct hotkey_entry {
    unsigned modifiers = 0;
    int key = 0;
    std::array<bool, 4> boxes{};  // alt, control, shift, windows
    bool operator==(const hotkey_entry&) const = default;
};

struct recent_item {
    std::string text;      // channel title + ": " + newest entry title
    std::string feed_key;
    bool operator==(const recent_item&) const = default;
};

// Where a stream was left: the address it was opened with, the file or address its
// position belongs to, and the position in bytes of the audio layer's fixed layout.
struct stream_position {
    std::string address;
    std::string source;
    long long position = 0;
    bool operator==(const stream_position&) const = default;
};

struct user_settings {
    std::string feed_updated_sound = "ding.ogg";   // feedupdated; "none" for silence
    std::string feed_checked_sound = "none";       // feedchecked
    long long check_interval = 7200;               // checklimit
    std::string save_path;                         // savepath
    std::optional<std::string> posting_key;        // userkey: protected form only
    std::optional<std::string> posting_token;      // usertoken: protected form only
    bool play_intro_sound = true;                  // play_intro
    bool play_close_sound = true;                  // play_outrow
    double player_volume = 100;                    // volume
    bool play_load_complete_sound = true;          // playdfinish
    long long recent_limit = 20;                   // stored_recent
    std::vector<recent_item> recent_changes;       // recentlist, oldest first
    std::string notifications = "Never.";          // windows_notes
    bool autoplay = false;
    bool start_maximised = false;                  // startmax
    bool global_hotkeys_enabled = false;           // glk
    std::vector<hotkey_entry> global_hotkeys;      // gkeys
    double boosted_volume = 0;
    std::vector<stream_position> stream_positions; // streams
    bool compact_item_view = false;                // compressed
};

// The settings shared between the window and the workers, behind their own lock.
class settings_store {
public:
    user_settings copy() const {
        std::lock_guard lock(mu_);
        return values_;
    }
    template <class T>
    T get(T user_settings::*field) const {
        std::lock_guard lock(mu_);
        return values_.*field;
    }
    // `change` only sets fields: no disk, network, sound or window work.
    template <class Fn>
    auto update(Fn&& change) {
        std::lock_guard lock(mu_);
        return change(values_);
    }
    void replace(user_settings values) {
        std::lock_guard lock(mu_);
        values_ = std::move(values);
    }

private:
    mutable std::mutex mu_;
    user_settings values_;
};

}  // namespace quillet
