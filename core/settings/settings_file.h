// The settings file: one JSON array of the twenty settings in their fixed order.
// A shorter array leaves the later settings at their defaults.
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "core/settings/settings.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

class app_state;

ordered_json settings_to_json(const user_settings& s);
// Takes the stored items in order, up to the first one it cannot read; returns how
// many were taken. Throws store_error when `stored` is no list.
std::size_t settings_from_json(const ordered_json& stored, user_settings& s);

// The first that applies: the file in the documents folder; an older "settings.dat" of
// "rss data", moved to the documents folder; in portable mode the working directory's;
// else the documents folder's (made at the first save).
std::filesystem::path choose_settings_file(bool portable);

// Chooses the file (into state.run.settings_file) and reads it. Throws store_error when
// the file cannot be read or decoded; the settings then stay as they were.
void load_settings(app_state& state);
void save_settings(const app_state& state);

// Copies a settings file that could not be read to "<file> (unreadable, <date>)" beside
// it (numbered when that exists), before the next save replaces it; the copy's path, or
// nothing when there is no such file or it cannot be copied.
std::optional<std::filesystem::path> keep_unreadable_settings(const std::filesystem::path& file,
                                                              const std::string& date);

// The valid podcast category names of the shipped "categories.dat", one a line.
std::vector<std::string> read_categories();

}  // namespace quillet
