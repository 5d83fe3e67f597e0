// Whole files and folders written so that a crash never leaves a torn one.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::platform {

struct file_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes every byte, retrying after signals and short writes; false on an error.
bool write_all(int fd, std::string_view data);

// Writes the content to a temporary file in the same folder, flushes it and renames
// it into place. Throws file_error; the old file is then left as it was.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);
// The same for content that `write` streams into the file, without waiting for the disk:
// after a crash the file may be torn or empty. For caches whose reader recognises that
// and rebuilds them.
void write_cache_file(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write);
std::string read_file(const std::filesystem::path& path);

// Moves `from` to `to` unless something of that name exists (then `ec` is file_exists);
// where the file system allows, the check and the move are one step.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                              std::error_code& ec);

// Makes a new folder whole or not at all: `fill` puts its content into a temporary folder
// beside it ("<name>~tmp<pid>-<n>"), which is then renamed into place, never over anything
// of that name. False, with nothing made, when the name is taken; the temporary is removed
// whenever the folder is not made. Throws file_error, and passes on what `fill` throws.
bool make_folder_atomically(const std::filesystem::path& folder,
                            const std::function<void(const std::filesystem::path& temporary)>& fill);

// A file without a name in a folder: it is gone once closed, and when the process ends,
// however it ends, so that not even a kill leaves it behind.
class unnamed_file {
public:
    // Holds what `write` streams into it; nothing when the folder's file system cannot
    // make an unnamed file or the writing fails.
    static std::optional<unnamed_file> make(const std::filesystem::path& folder,
                                            const std::function<void(std::ostream&)>& write);
    unnamed_file(unnamed_file&& other) noexcept;
    unnamed_file& operator=(unnamed_file&& other) noexcept;
    ~unnamed_file();
    // The whole content; throws file_error.
    std::string read() const;

private:
    explicit unnamed_file(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Removes the temporary files that killed writes of these file names left in the folder
// ("<name>.tmp<pid>-<n>" whose process is no other copy of this program); nothing else.
// For start-up, before this process writes any of them.
void remove_abandoned_writes(const std::filesystem::path& folder, const std::vector<std::string>& names);
// The same for every file name that `written` takes for one of ours.
void remove_abandoned_writes(const std::filesystem::path& folder,
                             const std::function<bool(std::string_view name)>& written);
// Removes the temporary folders that killed make_folder_atomically calls left in `parent`
// ("<name>~tmp<pid>-<n>" whose process is no other copy of this program) while they hold
// nothing but the files `files` names, those files' temporaries and the empty folders
// `empty_folders` names; nothing else, never following links. For start-up, as above.
void remove_abandoned_folders(const std::filesystem::path& parent, const std::vector<std::string>& files,
                              const std::vector<std::string>& empty_folders);

}  // namespace quillet::platform
