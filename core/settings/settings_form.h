// The settings screen's controls as plain values: what each shows for the stored
// settings, and what saving the screen stores. Values the screen has no row for
// fall back to the defaults, and the screen says which.
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "core/settings/settings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

// "Never.", "On Favorite feeds only.", "Every feed."
const std::vector<std::string>& notification_choices();
// 10, 20, ..., 100.
const std::vector<long long>& recent_limit_choices();

struct settings_form {
    bool global_hotkeys = false;
    bool autoplay = false;
    bool compact_item_view = false;
    bool start_maximised = false;
    bool feed_updated_sound = false;
    bool feed_checked_sound = false;
    bool intro_sound = false;
    bool close_sound = false;
    bool load_complete_sound = false;
    int notification_row = 0;
    int interval_row = 0;
    int recent_row = 0;
    // The podcast directory's key and secret as typed; empty keeps the stored value.
    std::string directory_key;
    std::string directory_secret;
    bool operator==(const settings_form&) const = default;
};

struct form_reading {
    settings_form form;
    // What the screen shows at its default because the stored value has no row.
    std::vector<std::string> defaulted;
};
form_reading read_form(const user_settings& stored);

// Why the form cannot be saved as it is; nothing when it can.
std::optional<std::string> form_problem(const settings_form& form);

// The key and secret as typed, in their protected form; nothing for an empty field.
// Throws platform::protect_error when they cannot be protected.
struct protected_secrets {
    std::optional<std::string> key;
    std::optional<std::string> secret;
};
protected_secrets protect_typed_secrets(const settings_form& form);

// Stores the form into the settings, with the secrets that were typed (an empty
// field keeps the stored one). Sets fields only. The save path is not the form's: it
// changes only once the feeds are written there.
void apply_form(const settings_form& form, const protected_secrets& secrets, user_settings& settings);

// The settings of the settings file that this version could not take (a wrong type
// ends the reading, so every later one keeps its default), by the names the screen
// uses; empty when the file is missing or was taken whole.
std::vector<std::string> unreadable_settings(const std::filesystem::path& settings_file);

// "a, b, c": names in the messages of the settings screens.
std::string list_of_names(const std::vector<std::string>& names);

// One sentence naming what the screen shows at its defaults, or "" for nothing.
std::string defaults_notice(const std::vector<std::string>& names);

}  // namespace quillet
