// A new save path: the test that a folder can take files, the folders that cannot
// become the save path, and writing the feed store there before the switch, so that
// no feed is missing at the next start.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillet {

class feed_table;
class settings_store;

// Makes a file of a unique new name in the folder, writes to it and removes it again;
// no file of the user's is ever opened.
bool folder_is_writable(const std::filesystem::path& folder);

// Why `chosen` cannot become the save path instead of `current`, as the user is told;
// nothing when it can (the current path itself included).
std::optional<std::string> save_path_refusal(const std::filesystem::path& current, const std::filesystem::path& chosen);

// Whether some feed keeps a file in its downloads folder under the save path.
bool feeds_have_downloads(const feed_table& feeds, const std::filesystem::path& save_path);

struct save_path_move {
    std::filesystem::path from;
    std::filesystem::path to;
    bool move_downloads = false;
};

struct save_path_move_result {
    bool switched = false;  // the save path is now `to`
    bool stopped = false;
    std::size_t feeds_written = 0;
    std::vector<std::string> failed;          // feeds that could not be written; then nothing switched
    std::vector<std::string> downloads_left;  // feeds with downloads that could not be moved
};

// Writes every feed's record, cached parse and information table into `to` (a
// folder there that holds another feed is a failure), and only when all are written
// makes `to` the save path in `settings`; records changed meanwhile are written again
// just before the switch. A move that fails or is stopped removes the feed folders it
// made in `to`. Then moves the downloads when asked, file by file, never over a file.
// Nothing is removed from `from` but the downloads moved.
save_path_move_result move_save_path(const feed_table& feeds, settings_store& settings, const save_path_move& move,
                                     const std::stop_token& stop = {});

// What was done, for the user.
std::string describe_save_path_move(const save_path_move& move, const save_path_move_result& result,
                                    bool downloads_existed);

}  // namespace quillet
