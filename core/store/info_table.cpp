/*
 * Gives each episode of a feed a local file name and keeps it in the feed's table, so later
 * requests for that address get the same name. Each request, single or batch, by store and key or
 * by folder, ends in the batch episode_file_names, which runs an episode_namer inside
 * change_info_table. That function holds the folder lock while the table is read, changed in
 * memory and written back if it differs. Names in the table may carry a "?" part; it is cut off
 * wherever a name is compared with others or handed out.
 */
#include "core/store/info_table.h"

#include "core/store/feed_store.h"
#include "core/store/store_error.h"
#include "core/store/stored_json.h"
#include "core/text/utf8.h"
#include "platform/files.h"

#include <iterator>
#include <mutex>
#include <random>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace quillet {

std::string without_query(const std::string& text) { return text.substr(0, text.find('?')); }

// The engine is thread_local, so threads share no state and need no lock; it is seeded once per
// thread. The kind is drawn before the character, so a given digit (1 in 30) comes up more often
// than a given letter (1 in 78).
std::string random_file_prefix() {
    static thread_local std::mt19937 rng(std::random_device{}());
    static const char* lower = "abcdefghijklmnopqrstuvwxyz";
    static const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWYXZ";
    std::uniform_int_distribution<int> kind(1, 3), letter(0, 25), digit(0, 9);
    std::string out;
    for (int i = 0; i < 15; ++i) {
        switch (kind(rng)) {
            case 1: out += lower[letter(rng)]; break;
            case 2: out += upper[letter(rng)]; break;
            default: out += static_cast<char>('0' + digit(rng)); break;
        }
    }
    return out;
}

namespace {
// The file system's limit on one name.
constexpr std::size_t kMaxFileNameBytes = 255;
// What an episode's part file adds to its name while it downloads.
constexpr std::size_t kPartSuffixBytes = std::string_view(".partial").size();
}  // namespace

// Lengths count bytes, not characters. With the 8 bytes of ".partial", the longest name accepted
// is 255 - 8 = 247 bytes.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name.size() + kPartSuffixBytes <= kMaxFileNameBytes;
}

ordered_json read_info_table(const fs::path& folder) {
    const fs::path file = folder / "info.table";
    std::error_code ec;
    if (!fs::exists(file, ec)) return ordered_json::object();
    ordered_json table;
    try {
        const auto size = fs::file_size(file, ec);
        // The size is checked before anything is read. This message never leaves the function: the
        // handler below replaces it with one that names the folder.
        if (ec || size > kMaxInfoTableBytes) throw store_error("The file is too large to be an information table.");
        table = read_stored_json(file);
    } catch (const store_error&) {
        throw store_error("The information table of " + folder.string() + " could not be read.");
    }
    // Callers take the table as an object without asking again, so valid JSON of another kind,
    // such as a list, has to stop here.
    if (!table.is_object()) throw store_error("The information table of " + folder.string() + " is damaged.");
    return table;
}

ordered_json change_info_table(feed_store& store, const std::string& key,
                               const std::function<void(ordered_json&)>& change) {
    return change_info_table(feed_folder(store, key), change);
}

ordered_json change_info_table(const fs::path& folder, const std::function<void(ordered_json&)>& change) {
    // Held until the write is done. If it covered less, two callers could start from the same
    // table and the later write would lose the earlier change.
    std::lock_guard lock(feed_store::folder_lock(folder));
    ordered_json table = read_info_table(folder);
    // Kept to tell whether anything changed: a lookup that finds its name costs no write. If the
    // change throws, nothing is written either.
    const ordered_json before = table;
    change(table);
    std::error_code ec;
    if (table != before && fs::is_directory(folder, ec))
        platform::write_file_atomically(folder / "info.table", table.dump());
    return table;
}

namespace {
// Below the file system's 255 bytes, with room for " (n)" and an extension.
constexpr std::size_t kMaxNameBytes = 200;

bool has_known_extension(const std::string& name) {
    if (name.find('.') == std::string::npos) return false;
    for (const std::string ext : {"wav", "mp3", "ogg", "mp4", "m4a", "flac"})
        if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

// " (2)", " (3)"... go before the extension.
std::string numbered(const std::string& name, int n) {
    const std::string cut = without_query(name);
    const std::string rest = name.substr(cut.size());
    const auto dot = cut.rfind('.');
    const std::string stem = dot == std::string::npos ? cut : cut.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : cut.substr(dot);
    return stem + " (" + std::to_string(n) + ")" + ext + rest;
}

// A file name never starts with a dot or a blank, so it is never hidden.
std::string without_leading_dots(const std::string& name) {
    const auto first = name.find_first_not_of(". ");
    return first == std::string::npos ? std::string() : name.substr(first);
}

// Gives the episodes of one table their names, none used twice: not by another
// address of the table, nor by a file already in the downloads folder. The table is
// indexed once, so naming every episode of a large table stays linear.
class episode_namer {
public:
    episode_namer(ordered_json& table, fs::path downloads)
        : entries_(table.get_ref<ordered_json::object_t&>()), downloads_(std::move(downloads)) {
        for (const auto& [address, value] : entries_) {
            // Keys in a table that was read from its file are unique, so the map's size before the
            // insertion is the entry's index.
            position_.emplace(address, position_.size());
            // "lpq" holds the resume point, not a file name, so its value must not block a name.
            if (address != "lpq" && usable(value)) used_.insert(without_query(value.get<std::string>()));
        }
    }

    std::string name(const std::string& url, const std::optional<std::string>& title) {
        const auto known = position_.find(url);
        ordered_json* stored = known == position_.end() ? nullptr : &value_at(known->second);
        // An address that already has a usable name keeps it, and a new title does not rename it.
        // The "?" part is still on the result; the caller cuts it.
        if (stored && usable(*stored)) return stored->get<std::string>();
        const auto slash = url.find_last_of('/');
        std::string base = without_leading_dots(utf8::cut(
            title ? *title : random_file_prefix() + " " + url.substr(slash == std::string::npos ? 0 : slash + 1),
            kMaxNameBytes));
        // A title of only dots and blanks leaves nothing.
        if (base.empty()) base = random_file_prefix();
        if (!has_known_extension(base)) base += ".mp3";
        std::string name = base;
        // Each try numbers the base, not the last try: with "News.mp3" and "News (2).mp3" taken,
        // the result is "News (3).mp3", not "News (2) (3).mp3".
        for (int n = 2; taken(name); ++n) name = numbered(base, n);
        // An entry that names no usable file is replaced where it stands.
        if (stored) *stored = name;
        else {
            // The index is taken before the entry is added; the other way round it would point one
            // past it.
            position_.emplace(url, entries_.size());
            entries_.emplace_back(url, name);
        }
        // The file may not be on disk yet, so only this keeps the next episode of the batch from
        // getting the same name.
        used_.insert(without_query(name));
        return name;
    }

private:
    ordered_json& value_at(std::size_t position) {
        return std::next(entries_.begin(), static_cast<std::ptrdiff_t>(position))->second;
    }

    static bool usable(const ordered_json& value) {
        return value.is_string() && is_plain_file_name(without_query(value.get_ref<const std::string&>()));
    }

    bool taken(const std::string& name) const {
        const std::string cut = without_query(name);
        std::error_code ec;
        return used_.contains(cut) || fs::exists(downloads_ / cut, ec);
    }

    ordered_json::object_t& entries_;
    fs::path downloads_;
    // Address to index in entries_. Indexes stay right when adding an entry moves the list's
    // storage; pointers would not.
    std::unordered_map<std::string, std::size_t> position_;
    std::unordered_set<std::string> used_;
};
}  // namespace

std::vector<std::string> episode_file_names(const fs::path& folder, const std::vector<episode_name_request>& episodes) {
    std::vector<std::string> names;
    names.reserve(episodes.size());
    change_info_table(folder, [&](ordered_json& table) {
        episode_namer namer(table, folder / "downloads");
        // An address asked twice in one batch gets the same name both times, as the second request
        // finds the entry the first one filed.
        for (const auto& e : episodes) names.push_back(without_query(namer.name(e.url, e.title)));
    });
    return names;
}

std::vector<std::string> episode_file_names(feed_store& store, const std::string& key,
                                            const std::vector<episode_name_request>& episodes) {
    return episode_file_names(feed_folder(store, key), episodes);
}

std::string episode_file_name(const fs::path& folder, const std::string& url, const std::optional<std::string>& title) {
    // One request yields exactly one name, so front() has something to return.
    return episode_file_names(folder, {{url, title}}).front();
}

std::string episode_file_name(feed_store& store, const std::string& key, const std::string& url,
                              const std::optional<std::string>& title) {
    return episode_file_name(feed_folder(store, key), url, title);
}

}  // namespace quillet
