// The feed store: one folder per feed under the save path, holding "url.dat" (the
// record), "feed.dat" (the last parse), "info.table" (episode file names) and
// "downloads/". Saves of one folder are serialised.
#pragma once

#include "core/state/feed_record.h"
#include "core/state/feed_table.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

// The store as its users see it: the feed table it files and the folder it files
// into, read afresh at each use, since the user may move it.
class feed_store {
public:
    using root_source = std::function<std::filesystem::path()>;
    feed_store(feed_table& feeds, root_source root) : feeds_(feeds), root_(std::move(root)) {}

    feed_table& feeds() const { return feeds_; }
    std::filesystem::path root() const { return root_(); }
    // Serialises the saves of one feed folder, whoever makes them.
    static std::mutex& folder_lock(const std::filesystem::path& folder);

private:
    feed_table& feeds_;
    root_source root_;
};

// "bbci.co.uk, ": the registered domain and public suffix of an address, as names show it.
std::string domain_label(const std::string& address);
// Letters and digits of any script and " ',().-" stay; anything else becomes "_".
char32_t safe_file_char(char32_t c);
// A folder or file name made from a title: an address gives its domain label; names
// that would be empty, dots only, or too long get a safe form.
std::string safe_file_name(const std::string& title);
// The folder name of a record: from its folder title, else the folder it was loaded
// from, else from its address's domain.
std::string folder_name(const feed_record& record);
std::filesystem::path feed_folder(const std::filesystem::path& save_path, const feed_record& record);
std::filesystem::path feed_folder(const feed_store& store, const std::string& key);

// Writes the record's "url.dat" into the folder. A folder that is not there yet is made
// whole with it and an empty "downloads", never over one that appeared meanwhile (that
// one is written into); true when it was made. Throws when the record cannot be written.
bool write_feed_record(const std::filesystem::path& folder, const feed_record& record);

// Writes the record's "url.dat" and, given a parse, its "feed.dat" (without the
// malformed-document reason); a record that holds that parse whole keeps only its
// summary afterwards. `folder_title` names another folder to write into.
// Throws store_error when the feed is gone or a file cannot be written.
void save_feed(feed_store& store, const std::string& key, const parsed_feed* parse = nullptr,
               const std::optional<std::string>& folder_title = {});

// The first feed whose display name or folder title is `name`; a tree label of an
// unavailable feed gives the address at its end.
std::optional<std::string> find_feed_by_name(const feed_table& feeds, const std::string& name);

// Moves a user name and password written into the record's address into its protected
// login (a login it has already wins) and keeps the address without them; true when the
// record changed.
bool take_login_out_of_address(feed_record& record);

ordered_json record_to_json(const feed_record& record);
// A stored record, or the older list form converted. A record without a title that
// names a folder (a list has none) keeps the folder it is loaded from. A display name
// that is missing or blank is the title, else the folder name read as UTF-8 with any
// other byte as Latin-1, else (a folder name of blanks) the address's host or the address.
feed_record record_from_json(const ordered_json& stored, const std::string& folder_name);
// One folder's "url.dat"; nothing when it is missing or unusable.
std::optional<feed_record> load_feed_folder(const std::filesystem::path& folder);
// Removes a feed's folder, or (keep_subfolders) only the files directly inside it. Acts
// only on a real folder directly inside the save path, never following links; false
// when anything was left.
bool remove_feed_folder(const std::filesystem::path& save_path, const std::filesystem::path& folder,
                        bool keep_subfolders);

// Takes a feed's record and cached parse out of its folder, so it is not loaded again;
// its downloads and information table stay.
void retire_feed_folder(const std::filesystem::path& folder);

// Every usable folder's record under the save path, in name order. Temporary files and
// folders that killed saves left behind are removed on the way; no other folder is.
std::vector<feed_record> load_feed_folders(const std::filesystem::path& save_path);

}  // namespace quillet
