/*
 * Starts a new state with the save path and the settings file in one folder, before any stored
 * settings are read.
 */
#include "core/state/app_state.h"

#include "platform/paths.h"

namespace quillet {

std::filesystem::path default_save_path() { return platform::documents_dir() / "rss data"; }

app_state::app_state() {
    settings.update([](user_settings& s) { s.save_path = default_save_path().string(); });
    run.settings_file = default_save_path() / "settings.dat";
}

app_state::~app_state() = default;

}  // namespace quillet
