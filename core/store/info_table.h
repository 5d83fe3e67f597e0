// A feed's information table, its folder's "info.table": episode address to local
// file name, plus "lpq", the feed's resume point. Each feed has its own; a change is
// read, made and written under that feed's folder lock.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class feed_store;

// Larger than any table of real feeds; a larger file is refused unread, so a hostile
// one cannot hold up the window or fill the memory.
inline constexpr std::uintmax_t kMaxInfoTableBytes = 32ull << 20;

// The table in a folder; an empty table when the file does not exist. Throws
// store_error when it exists but cannot be read or decoded, or is over kMaxInfoTableBytes.
ordered_json read_info_table(const std::filesystem::path& folder);

// A name that stays inside its folder: not empty, ".", "..", nor holding "/" or NUL, and
// short enough for the file system with the ".partial" a download adds. Every episode
// name read from a table goes through it: an entry that fails is not used.
bool is_plain_file_name(std::string_view name);

// Reads the feed's table, changes it and writes it back when its folder exists (the
// changed table is then only returned). Throws store_error for a feed that is gone.
ordered_json change_info_table(feed_store& store, const std::string& key,
                               const std::function<void(ordered_json&)>& change);
// The same for the table in a feed folder, whatever feed it belongs to now.
ordered_json change_info_table(const std::filesystem::path& folder, const std::function<void(ordered_json&)>& change);

// The local file name of an episode address, cut at the first "?". An address the
// table does not know, or names with no plain file name, gets a new name, filed and
// saved: the title when given, else 15 random letters and digits, a blank and the
// address's last segment; leading dots and blanks are dropped (a name never hides),
// ".mp3" is added without a known audio extension, names are kept to about 200 bytes,
// and " (2)", " (3)"... keep two episodes apart.
std::string episode_file_name(feed_store& store, const std::string& key, const std::string& url,
                              const std::optional<std::string>& title = {});
// The same in the table of a feed folder.
std::string episode_file_name(const std::filesystem::path& folder, const std::string& url,
                              const std::optional<std::string>& title = {});

// The same for many episodes of one feed at once, with one read and one write of the
// table; the names come back in the order asked.
struct episode_name_request {
    std::string url;
    std::optional<std::string> title;
};
std::vector<std::string> episode_file_names(feed_store& store, const std::string& key,
                                            const std::vector<episode_name_request>& episodes);
std::vector<std::string> episode_file_names(const std::filesystem::path& folder,
                                            const std::vector<episode_name_request>& episodes);

// 15 random letters and digits.
std::string random_file_prefix();
// The text before the first "?".
std::string without_query(const std::string& text);

}  // namespace quillet
