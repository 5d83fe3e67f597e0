// Writes a feed project as an RSS 2.0 document: a text feed with Dublin Core creators,
// or a podcast feed with the iTunes elements, an owner block and one enclosure per item.
// UTF-8 without a declaration, each line ended by CR LF but the last.
#pragma once

#include "core/builder/project.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quillet::builder {

// Element names come only from the templates; every text is escaped. A key outside
// the templates or a character XML forbids throws std::invalid_argument, so nothing of
// a project that slipped past the checks reaches the document.
std::string rss_document(const feed_project& project);

// "<name>.xml" in the save path.
std::filesystem::path rss_file_path(const std::filesystem::path& save_path, std::string_view name);
// Whether a file name has that form.
bool is_rss_file_name(std::string_view file_name);
// Writes the document to a temporary file and renames it into place, so a failed
// write leaves any earlier file as it was. Throws platform::file_error.
void write_rss_file(const feed_project& project, const std::filesystem::path& save_path);

}  // namespace quillet::builder
