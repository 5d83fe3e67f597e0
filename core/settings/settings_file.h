// The settings file: one JSON array of the twenty settings in their fixed order.
// A shorter array leaves the later settings at their defaults.
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "core/settings/settings.h"
#include "core/state/run_facts.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

ordered_json settings_to_json(const user_settings& s);
// Takes each stored item it can read; an item it cannot read leaves its setting as it
// was. Returns the positions of those items. Throws store_error when `stored` is no list.
std::vector<std::size_t> settings_from_json(const ordered_json& stored, user_settings& s);

// The settings file as stored, its recent list cut to the limit stored in it (else
// `recent_limit`) while it is read. Throws store_error when it cannot be read or decoded.
ordered_json read_settings_json(const std::filesystem::path& file, long long recent_limit);

// The first that applies: the file in the documents folder; an older "settings.dat" of
// "rss data", moved to the documents folder; in portable mode the working directory's;
// else the documents folder's (made at the first save).
std::filesystem::path choose_settings_file(bool portable);

// Chooses the file (into run.settings_file, by run.portable) and reads it into
// `settings`. Throws store_error when the file cannot be read or decoded; the settings
// then stay as they were. False when some entry could not be used and kept its default.
bool load_settings(settings_store& settings, run_facts& run);
// Writes `settings` to run.settings_file. Throws store_error, writing nothing, when
// run.settings_file_kept_unread says the file there was never read.
void save_settings(const settings_store& settings, const run_facts& run);

// Copies a settings file that could not be read to "<file> (unreadable, <date>)" beside
// it (numbered when that exists), before the next save replaces it; where no copy can be
// made (the file cannot be read at all) the file itself is renamed so. The kept file's
// path, or nothing when there is no such file or it can be neither copied nor renamed.
std::optional<std::filesystem::path> keep_unreadable_settings(const std::filesystem::path& file,
                                                              const std::string& date);

// The valid podcast category names of the shipped "categories.dat", one a line.
std::vector<std::string> read_categories();

}  // namespace quillet
