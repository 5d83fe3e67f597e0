// The error log: one file that the libraries' error records go to, "LEVEL:message" a line.
#pragma once

#include <filesystem>
#include <string>

namespace quillet::error_log {

// Opens the log for appending; false (and no log) when it cannot be opened.
bool open(const std::filesystem::path& path);
void record(const std::string& level, const std::string& message);

}  // namespace quillet::error_log
