// The maker's version file and how versions compare. A version is digits and dots
// only, so it can safely name a file; versions compare by number, group by group.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::updater {

// Longer texts are no version: they would only make file names absurd.
inline constexpr std::size_t kMaxVersionLength = 32;

// Groups of digits joined by single dots ("3.9", "10.0.1"), at most kMaxVersionLength bytes.
bool is_version(std::string_view text);

// Below zero when a is older than b, zero when equal, above zero when newer. Groups are
// numbers of any size ("3.10" is newer than "3.9"); a missing group counts as 0.
// Both must be versions.
int compare_versions(std::string_view a, std::string_view b);

// True when `offered` is a version newer than `running`; false when either is no version.
bool is_newer(std::string_view offered, std::string_view running);

struct update_offer {
    std::string version;
    std::string notes;
    bool operator==(const update_offer&) const = default;
};

// The version file's answer: a 2xx status and a UTF-8 body of a version, "/" and the
// change notes (later "/" belong to the notes). The version is trimmed of blanks; the
// notes are kept as they came. Nothing for any other answer.
std::optional<update_offer> read_version_file(int status, std::string_view body);

}  // namespace quillet::updater
