// The user's folders and the program's shipped data files.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quillet::platform {

// $HOME, else the password database entry.
std::filesystem::path home_dir();

// The desktop's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents), created when missing.
std::filesystem::path documents_dir();

// The desktop's download folder (XDG_DOWNLOAD_DIR, else ~/Downloads), created when missing.
std::filesystem::path downloads_dir();

// $XDG_CONFIG_HOME (else ~/.config) joined with "quillet-rss", created when missing.
std::filesystem::path config_dir();

// A shipped data file by bare name: the working directory first, then $QUILLET_DATA_DIR,
// then data/ beside the executable, then ../share/quillet-rss beside it.
// Names that could leave those folders are refused.
std::optional<std::filesystem::path> find_data_file(std::string_view name);

}  // namespace quillet::platform
