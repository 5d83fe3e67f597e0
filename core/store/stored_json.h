// Reading the program's own state files. A file edited by hand or by someone else
// can be anything: nesting is bounded, so a hostile file is refused instead of
// exhausting the stack.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quillet {

// Deeper than any file the program writes.
inline constexpr int kMaxStoredDepth = 64;

// A list inside the top-level list of which only the last items are kept while it is
// read, so that a file's surplus is never built: `keep` is asked as the list opens, with
// the top-level list read so far.
struct newest_items_only {
    std::size_t index;
    std::function<std::size_t(const ordered_json& read_so_far)> keep;
};

// Throws store_error for text that is not JSON or nests deeper than kMaxStoredDepth.
ordered_json parse_stored_json(std::string_view text, const std::optional<newest_items_only>& trim = {});
// The same for a whole file; throws store_error when it cannot be read.
ordered_json read_stored_json(const std::filesystem::path& file, const std::optional<newest_items_only>& trim = {});

// A stored number brought into [low, high] (out-of-range values never convert with
// undefined behaviour); nothing when the value is no number.
template <class T>
std::optional<T> stored_number(const ordered_json& value, T low, T high) {
    if (!value.is_number()) return std::nullopt;
    const double v = std::clamp(value.get<double>(), static_cast<double>(low), static_cast<double>(high));
    return static_cast<T>(v);
}

}  // namespace quillet
