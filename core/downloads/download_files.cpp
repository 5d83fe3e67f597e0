/*
 * Lists what each feed's "downloads" folder holds, and renames or deletes single files there. The
 * functions share no state: a listing gives folder and entry names, download_path joins them to
 * the save path again, and a rename or deletion meets the disk as it is by then. A save path that
 * cannot be walked throws, while a refused rename answers a sentence and a failed deletion answers
 * false.
 */
#include "core/downloads/download_files.h"

#include "core/store/info_table.h"
#include "core/store/store_error.h"
#include "platform/files.h"

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quillet::downloads {

namespace {
// An error ends the walk through ec and does not throw. The names read so far still come back, so
// callers must look at ec before using them. Sorting goes by bytes: "10.mp3" comes before "9.mp3".
std::vector<std::string> sorted_names(const fs::path& folder, std::error_code& ec) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Thrown inside the table change to leave the table unwritten.
struct refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace

std::vector<download_folder> list_downloads(const fs::path& save_path) {
    std::vector<download_folder> found;
    std::error_code ec;
    if (!fs::exists(save_path, ec)) return found;
    const std::vector<std::string> folders = sorted_names(save_path, ec);
    if (ec) throw store_error("The downloads in " + save_path.string() + " could not be listed: " + ec.message() + ".");
    for (const auto& folder : folders) {
        const fs::path downloads = save_path / folder / "downloads";
        if (!fs::is_directory(downloads, ec)) continue;
        auto entries = sorted_names(downloads, ec);
        // A single feed folder that cannot be walked is left out, and the rest are still listed.
        if (!ec && !entries.empty()) found.push_back({folder, std::move(entries)});
    }
    return found;
}

fs::path download_path(const fs::path& save_path, const std::string& folder, const std::string& name) {
    return save_path / folder / "downloads" / name;
}

std::vector<fs::path> download_paths(const fs::path& save_path, const std::vector<download_folder>& folders) {
    std::vector<fs::path> paths;
    for (const auto& folder : folders)
        for (const auto& name : folder.entries) paths.push_back(download_path(save_path, folder.name, name));
    return paths;
}

std::optional<std::string> rename_download(const fs::path& save_path, const std::string& folder,
                                           const std::string& old_name, const std::string& new_name) {
    if (!is_plain_file_name(new_name))
        return "A file name cannot be empty, \".\" or \"..\", and cannot hold \"/\".";
    if (new_name == old_name) return std::nullopt;
    const fs::path from = download_path(save_path, folder, old_name);
    const fs::path to = download_path(save_path, folder, new_name);
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as there.
    if (!fs::exists(fs::symlink_status(from, ec))) return "The file is no longer there.";
    bool moved = false;
    try {
        change_info_table(save_path / folder, [&](ordered_json& table) {
            if (!platform::rename_without_replacing(from, to, ec))
                throw refused(ec == std::errc::file_exists ? "A file of that name already exists."
                                                           : "The file could not be renamed: " + ec.message() + ".");
            moved = true;
            // Names are compared without their query: for the old name "a.mp3", both "a.mp3" and
            // "a.mp3?x=1" become the new name, and the query goes. is_string is tested first
            // because get would throw on another type.
            for (auto& [address, value] : table.items())
                if (address != "lpq" && value.is_string() && without_query(value.get<std::string>()) == old_name)
                    value = new_name;
        });
    } catch (const refused& e) {
        return e.what();
    } catch (const store_error&) {
        return "The feed's information table could not be read.";
    } catch (const std::exception&) {
        if (!moved) return "The feed's information table could not be read.";
        fs::rename(to, from, ec);
        return "The feed's information table could not be updated, so the file keeps its old name.";
    }
    return std::nullopt;
}

bool delete_download(const fs::path& path) {
    std::error_code ec;
    // remove would also take an empty folder.
    if (fs::is_directory(fs::symlink_status(path, ec))) return false;
    return fs::remove(path, ec) && !ec;
}

}  // namespace quillet::downloads
