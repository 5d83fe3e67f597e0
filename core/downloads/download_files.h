// What lies in the feeds' "downloads" folders, and renaming and deleting one of them.
// A file is named by its feed folder and its own name, both as the listing gave them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillet::downloads {

struct download_folder {
    std::string name;                  // the feed folder's name
    std::vector<std::string> entries;  // what its "downloads" folder holds
};

// Every feed folder under the save path whose "downloads" folder holds anything, and
// those entries, each sorted by name. None when the save path does not exist; throws
// store_error when it cannot be read.
std::vector<download_folder> list_downloads(const std::filesystem::path& save_path);
std::filesystem::path download_path(const std::filesystem::path& save_path, const std::string& folder,
                                    const std::string& name);
// The paths of every entry listed, in order.
std::vector<std::filesystem::path> download_paths(const std::filesystem::path& save_path,
                                                  const std::vector<download_folder>& folders);

// Renames a downloaded file and its name in the feed folder's information table, or
// neither: a name that would leave the folder or replace another file is refused,
// and the file gets its old name back when the table cannot be written. Nothing when
// it is done; otherwise why not, as a sentence.
std::optional<std::string> rename_download(const std::filesystem::path& save_path, const std::string& folder,
                                           const std::string& old_name, const std::string& new_name);

// Deletes a downloaded file (never a folder); false when it could not.
bool delete_download(const std::filesystem::path& path);

}  // namespace quillet::downloads
