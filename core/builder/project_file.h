// The project file "<name>.qrss": the whole project as one JSON list
// [type, channel fields, items, name]. A field is [key, text]; a podcast item may hold
// one audio entry ["Media url", address, length in bytes, media type].
//
// A file is read strictly: only the keys of the type's templates (and an item's
// "pubDate"), each template key present, item keys once each, a title first, the name
// rule of the wizards. Anything else is refused with the reason, since keys become
// element names of the exported document and the name becomes a file name.
#pragma once

#include "core/builder/project.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace quillet::builder {

// A project file that cannot be read or breaks the rules; the message says what is wrong.
struct project_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Far beyond any feed a person writes; larger files are refused unread.
inline constexpr std::uintmax_t kMaxProjectFileBytes = 16 * 1024 * 1024;

nlohmann::json project_to_json(const feed_project& project);
// Throws project_error naming the first thing that breaks the rules.
feed_project project_from_json(const nlohmann::json& stored);
feed_project parse_project(std::string_view text);

// "<name>.qrss" in the save path.
std::filesystem::path project_file_path(const std::filesystem::path& save_path, std::string_view name);
// Whether a file name has that form.
bool is_project_file_name(std::string_view file_name);
// Replaces the file whole. Throws platform::file_error.
void save_project(const feed_project& project, const std::filesystem::path& save_path);
// Throws project_error.
feed_project load_project(const std::filesystem::path& file);

}  // namespace quillet::builder
