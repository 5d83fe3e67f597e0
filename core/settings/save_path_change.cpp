#include "core/settings/save_path_change.h"

#include "core/settings/settings.h"
#include "core/settings/settings_form.h"
#include "core/store/feed_store.h"
#include "core/store/store_error.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet {

bool folder_is_writable(const fs::path& folder) {
    std::string name = (folder / ".quillet-write-test-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    const bool written = platform::write_all(fd, "test");
    const bool closed = ::close(fd) == 0;
    ::unlink(name.c_str());
    return written && closed;
}

namespace {
// `inner` lies below `outer` (both real paths).
bool is_inside(const fs::path& inner, const fs::path& outer) {
    const auto [end_outer, at_inner] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return end_outer == outer.end() && at_inner != inner.end();
}

fs::path real_path(const fs::path& p) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : real;
}
}  // namespace

std::optional<std::string> save_path_refusal(const fs::path& current, const fs::path& chosen) {
    std::error_code ec;
    const auto status = fs::status(chosen, ec);
    if (fs::exists(status) && !fs::is_directory(status)) return chosen.string() + " is a file, not a folder.";
    if (!fs::is_directory(status) || !folder_is_writable(chosen))
        return chosen.string() + " does not appear to be writable.";
    if (is_inside(real_path(chosen), real_path(current)))
        return chosen.string() + " is inside your current save path, " + current.string() +
               ". Please choose a folder outside it.";
    return std::nullopt;
}

namespace {
bool has_entries(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && !fs::is_empty(folder, ec) && !ec;
}

std::string name_of(const feed_record& r) { return r.display_name.empty() ? r.key : r.display_name; }

// What a move has put at its target: the feed folders it made, and the files and folders
// it added to folders that were there.
struct made_at_target {
    std::vector<fs::path> folders, entries;
};

// The feed's files that a folder lacks, before a move writes them there.
std::vector<fs::path> feed_files_missing(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (const char* name : {"url.dat", "feed.dat", "info.table", "downloads"}) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(folder / name, ec))) missing.push_back(folder / name);
    }
    return missing;
}

// The record, its cached parse and its information table, written into its folder under
// `to`; what that puts there is added to `made`, also when a later file fails.
void write_feed_files(const feed_record& record, const fs::path& from, const fs::path& to, made_at_target& made) {
    const fs::path old_folder = feed_folder(from, record);
    const fs::path new_folder = feed_folder(to, record);
    std::lock_guard lock(feed_store::folder_lock(new_folder));
    std::error_code ec;
    if (fs::exists(new_folder / "url.dat", ec)) {
        const auto there = load_feed_folder(new_folder);
        if (!there || there->key != record.key)
            throw store_error("The folder " + new_folder.string() + " holds another feed.");
    }
    const std::vector<fs::path> missing = feed_files_missing(new_folder);
    if (write_feed_record(new_folder, record)) {
        made.folders.push_back(new_folder);
    } else {
        made.entries.insert(made.entries.end(), missing.begin(), missing.end());
        fs::create_directory(new_folder / "downloads", ec);  // in the folder that is there, never making it
        if (ec) throw store_error("Could not make " + new_folder.string() + ".");
    }
    if (fs::exists(old_folder / "feed.dat", ec)) {
        platform::write_file_atomically(new_folder / "feed.dat", platform::read_file(old_folder / "feed.dat"));
    } else if (const auto& whole = record.feed.whole()) {
        platform::write_cache_file(new_folder / "feed.dat", [&](std::ostream& out) { write_stored_form(out, *whole); });
    }
    if (fs::exists(old_folder / "info.table", ec))
        platform::write_file_atomically(new_folder / "info.table", platform::read_file(old_folder / "info.table"));
}

// Moves each download that has no namesake at the target; false when any stayed.
bool move_downloads(const fs::path& old_folder, const fs::path& new_folder) {
    const fs::path source = old_folder / "downloads";
    const fs::path target = new_folder / "downloads";
    std::error_code ec;
    if (!fs::is_directory(source, ec) || fs::equivalent(source, target, ec)) return true;
    fs::create_directory(target, ec);  // in the feed's folder, never making that
    bool all = true;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) return false;
    for (const auto& entry : entries) {
        std::error_code move_ec;
        if (fs::exists(fs::symlink_status(target / entry.filename(), move_ec))) {
            all = false;
            continue;
        }
        fs::rename(entry, target / entry.filename(), move_ec);  // another file system refuses: the file stays
        if (move_ec) all = false;
    }
    return all;
}
}  // namespace

bool feeds_have_downloads(const feed_table& feeds, const fs::path& save_path) {
    bool found = false;
    for (const auto& record : feeds.snapshot())
        if (!found && has_entries(feed_folder(save_path, record) / "downloads")) found = true;
    return found;
}

namespace {
// A move that does not switch takes back what it put at the target, and only that: what
// was there before stays, and a "downloads" folder only while it is empty.
save_path_move_result not_switched(save_path_move_result result, const fs::path& to, const made_at_target& made) {
    for (const auto& folder : made.folders) remove_feed_folder(to, folder, false);
    for (const auto& entry : made.entries) {
        std::error_code ec;
        fs::remove(entry, ec);
    }
    return result;
}
}  // namespace

save_path_move_result move_save_path(const feed_table& feeds, settings_store& settings, const save_path_move& move,
                                     const std::stop_token& stop) {
    save_path_move_result result;
    std::map<std::string, std::string> written;  // key -> the record as written
    made_at_target made;
    for (const auto& record : feeds.snapshot()) {
        if (stop.stop_requested()) {
            result.stopped = true;
            return not_switched(std::move(result), move.to, made);
        }
        try {
            write_feed_files(record, move.from, move.to, made);
            written[record.key] = record_to_json(record).dump();
        } catch (const std::exception&) {
            result.failed.push_back(name_of(record));
        }
    }
    if (!result.failed.empty()) return not_switched(std::move(result), move.to, made);
    // Checks and imports went on under the old path meanwhile: what they changed is
    // written again, just before the switch.
    const auto now = feeds.snapshot();
    for (const auto& record : now) {
        const auto before = written.find(record.key);
        if (before != written.end() && before->second == record_to_json(record).dump()) continue;
        try {
            write_feed_files(record, move.from, move.to, made);
        } catch (const std::exception&) {
            result.failed.push_back(name_of(record));
        }
    }
    if (!result.failed.empty()) return not_switched(std::move(result), move.to, made);
    settings.update([&](user_settings& s) { s.save_path = move.to.string(); });
    result.switched = true;
    result.feeds_written = now.size();
    if (!move.move_downloads) return result;
    for (const auto& record : now)
        if (!move_downloads(feed_folder(move.from, record), feed_folder(move.to, record)))
            result.downloads_left.push_back(name_of(record));
    return result;
}

std::string describe_save_path_move(const save_path_move& move, const save_path_move_result& result,
                                    bool downloads_existed) {
    const std::string from = move.from.string(), to = move.to.string();
    if (result.stopped) return "Writing your feeds to " + to + " was stopped, so your save path stays " + from + ".";
    if (!result.switched)
        return "Your feeds could not all be written to " + to + ", so your save path stays " + from +
               ". These feeds could not be written: " + list_of_names(result.failed) + ".";
    std::string text = "Your save path is now " + to + ".";
    if (result.feeds_written == 0) return text;
    text += " The records and cached feeds of your " + std::to_string(result.feeds_written) +
            (result.feeds_written == 1 ? " feed were" : " feeds were") + " written there.";
    if (move.move_downloads && result.downloads_left.empty())
        text += " Your downloads were moved there too.";
    else if (move.move_downloads)
        text += " The downloads of " + list_of_names(result.downloads_left) + " could not all be moved and stay in " +
                from + ".";
    else if (downloads_existed)
        text += " Your downloads stay in " + from + ".";
    return text + (move.move_downloads ? " Nothing else was removed from " : " Nothing was removed from ") + from + ".";
}

}  // namespace quillet
