/*
 * Turns the settings into a JSON array and back, where an item's position alone tells which
 * setting it is. Loading chooses the file, decodes it with the recent list cut short, and hands
 * each item to the reader at the same index of one table; a copy of the settings is filled and put
 * into the shared store in one step. Saving writes the array to the path that loading put into the
 * run facts. The reader table, the written array and the index constants must therefore agree on
 * the order.
 */
#include "core/settings/settings_file.h"

#include "core/store/store_error.h"
#include "core/store/stored_json.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/protect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace fs = std::filesystem;

namespace quillet {

namespace {
// An absent key is stored as the number 0, which protected_reader turns back into no value.
ordered_json text_or_zero(const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(0); }

// Flags of older files may be stored as the numbers 1 and 0.
std::optional<bool> as_flag(const ordered_json& v) {
    if (v.is_boolean()) return v.get<bool>();
    // Only the integers 0 and 1 pass: 2 or 1.0 gives no flag.
    if (v.is_number_integer() && (v.get<long long>() == 0 || v.get<long long>() == 1)) return v.get<long long>() == 1;
    return std::nullopt;
}

// One setting read from its stored item; false when the item cannot be taken.
using item_reader = std::function<bool(const ordered_json&, user_settings&)>;

// The field's type picks the conversion at compile time: a bool goes through as_flag, anything
// else must be a stored string. A numeric field does not compile here and needs number_reader.
template <class T>
item_reader reader(T user_settings::*field) {
    return [field](const ordered_json& v, user_settings& s) {
        if constexpr (std::is_same_v<T, bool>) {
            const auto flag = as_flag(v);
            if (!flag) return false;
            s.*field = *flag;
        } else {
            if (!v.is_string()) return false;
            s.*field = v.get<std::string>();
        }
        return true;
    };
}

// Out-of-range numbers are brought into [low, high].
template <class T>
item_reader number_reader(T user_settings::*field, T low, T high) {
    // Captured by value, because the returned reader outlives this call. With the bounds of
    // check_interval a stored 10 becomes 60 and still counts as read.
    return [=](const ordered_json& v, user_settings& s) {
        const auto number = stored_number<T>(v, low, high);
        if (!number) return false;
        s.*field = *number;
        return true;
    };
}

// An empty or blank save path names no folder: the default stays, as when the item is missing.
bool read_save_path(const ordered_json& v, user_settings& s) {
    if (!v.is_string()) return false;
    // Trimming serves only the test; the path is kept with its blanks as stored.
    if (!text::trim_blanks(v.get_ref<const std::string&>()).empty()) s.save_path = v.get<std::string>();
    return true;
}

// The counterpart of text_or_zero. A string is taken as it stands, protected or not; load_settings
// protects it afterwards.
item_reader protected_reader(std::optional<std::string> user_settings::*field) {
    return [field](const ordered_json& v, user_settings& s) {
        if (v.is_number() && v.get<double>() == 0) s.*field = std::nullopt;
        else if (v.is_string()) s.*field = v.get<std::string>();
        else return false;
        return true;
    };
}

// A negative limit counts as 0, since the cast alone would turn -1 into a huge count.
std::size_t recent_items_kept(const user_settings& s) {
    return static_cast<std::size_t>(std::max(0LL, s.recent_limit));
}

// Only the newest items up to the limit (read just before) are taken: the list grows at
// its end, and a damaged or foreign file's surplus must not make start-up unbounded.
bool read_recent(const ordered_json& v, user_settings& s) {
    if (!v.is_array()) return false;
    const std::size_t limit = recent_items_kept(s);
    // Counts back from the end: with 50 items and a limit of 20, reading starts at index 30. The
    // smaller of the two numbers keeps the iterator from passing the beginning of a short list.
    const auto newest = v.end() - static_cast<std::ptrdiff_t>(std::min(limit, v.size()));
    std::vector<recent_item> items;
    items.reserve(static_cast<std::size_t>(v.end() - newest));
    for (auto e = newest; e != v.end(); ++e) {
        // One malformed pair among the newest refuses the whole list; the items are gathered
        // apart, so the setting keeps its former value.
        if (!e->is_array() || e->size() != 2 || !(*e)[0].is_string() || !(*e)[1].is_string()) return false;
        items.push_back({(*e)[0].get<std::string>(), (*e)[1].get<std::string>()});
    }
    s.recent_changes = std::move(items);
    return true;
}

// Each entry is [modifiers, key, [alt, control, shift, windows]]. The list is built aside and
// replaces the setting only when every entry is good, so the old and new keys never mix.
bool read_hotkeys(const ordered_json& v, user_settings& s) {
    if (!v.is_array()) return false;
    std::vector<hotkey_entry> keys;
    for (const auto& e : v) {
        if (!e.is_array() || e.size() != 3 || !e[0].is_number() || !e[1].is_number() ||
            !e[2].is_array() || e[2].size() != 4)
            return false;
        // The upper limit 15 is the sum of the four modifier flags, 1 + 2 + 4 + 8. The results are
        // used without a test, so stored_number must give a value for whatever passed is_number
        // above.
        hotkey_entry k{*stored_number<unsigned>(e[0], 0, 15), *stored_number<int>(e[1], 0, 0xFFFF), {}};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto flag = as_flag(e[2][i]);
            if (!flag) return false;
            k.boxes[i] = *flag;
        }
        keys.push_back(k);
    }
    s.global_hotkeys = std::move(keys);
    return true;
}

// [address, [source, position]] each.
bool read_stream_positions(const ordered_json& v, user_settings& s) {
    if (!v.is_array()) return false;
    std::vector<stream_position> positions;
    for (const auto& e : v) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_array() || e[1].size() != 2 ||
            !e[1][0].is_string() || !e[1][1].is_number())
            return false;
        // A position below zero becomes 0 and a huge one 2 to the power of 60, so neither costs
        // the entry. A wrong shape, however, refuses the whole list, as in read_hotkeys.
        positions.push_back({e[0].get<std::string>(), e[1][0].get<std::string>(),
                             *stored_number<long long>(e[1][1], 0, 1LL << 60)});
    }
    s.stream_positions = std::move(positions);
    return true;
}

// Read raw: a stored value that is no flag triggers the older-file rule of load_settings.
bool read_autoplay(const ordered_json& v, user_settings& s) {
    // A value that is no flag sets false and still counts as read, so autoplay is never among the
    // unusable items.
    s.autoplay = as_flag(v).value_or(false);
    return true;
}

// Positions in readers(), counted from 0. A setting put in before one of them moves it, and the
// number here must follow.
constexpr std::size_t kRecentLimitItem = 10;
constexpr std::size_t kRecentItem = 11;
constexpr std::size_t kAutoplayItem = 13;

// An entry's index is its item's position in the file, so settings_to_json and the names in
// settings_form.cpp must keep the same order. The recent limit has to stay ahead of the recent
// list, because read_recent uses the limit already read. A new setting belongs at the end: files
// written before it then still fit and leave it at its default.
const std::vector<item_reader>& readers() {
    static const std::vector<item_reader> r = {
        reader(&user_settings::feed_updated_sound),
        reader(&user_settings::feed_checked_sound),
        number_reader(&user_settings::check_interval, 60LL, 366LL * 86400),
        read_save_path,
        protected_reader(&user_settings::posting_key),
        protected_reader(&user_settings::posting_token),
        reader(&user_settings::play_intro_sound),
        reader(&user_settings::play_close_sound),
        number_reader(&user_settings::player_volume, 0.0, 100.0),
        reader(&user_settings::play_load_complete_sound),
        number_reader(&user_settings::recent_limit, 0LL, 10000LL),
        read_recent,
        reader(&user_settings::notifications),
        read_autoplay,
        reader(&user_settings::start_maximised),
        reader(&user_settings::global_hotkeys_enabled),
        read_hotkeys,
        number_reader(&user_settings::boosted_volume, 0.0, 100.0),
        read_stream_positions,
        reader(&user_settings::compact_item_view)};
    return r;
}

// The recent list's surplus is dropped as the file is read, by the limit stored before it
// (else the one in force), so a huge list costs neither the memory nor the time to build it.
newest_items_only recent_items_only(long long limit_in_force) {
    // Runs the limit's own reader on throwaway settings, so the cut follows the same range as
    // loading: a stored 50000 cuts the list at 10000. A limit that cannot be read leaves
    // limit_in_force.
    return {kRecentItem, [limit_in_force](const ordered_json& read_so_far) {
                user_settings s;
                s.recent_limit = limit_in_force;
                // The array must already reach the limit's item, since indexing a const JSON array
                // is not bounds-checked.
                readers()[kRecentLimitItem](read_so_far[kRecentLimitItem], s);
                return recent_items_kept(s);
            }};
}

// The test keeps an already protected value from being protected a second time at each load.
void protect_in_place(std::optional<std::string>& v) {
    if (v && !platform::is_protected(*v)) v = platform::protect(*v);
}
}  // namespace

ordered_json settings_to_json(const user_settings& s) {
    ordered_json recent = ordered_json::array();
    for (const auto& r : s.recent_changes) recent.push_back(ordered_json::array({r.text, r.feed_key}));
    ordered_json keys = ordered_json::array();
    for (const auto& k : s.global_hotkeys)
        keys.push_back(
            ordered_json::array({k.modifiers, k.key, ordered_json::array({k.boxes[0], k.boxes[1], k.boxes[2], k.boxes[3]})}));
    ordered_json streams = ordered_json::array();
    for (const auto& p : s.stream_positions)
        streams.push_back(ordered_json::array({p.address, ordered_json::array({p.source, p.position})}));
    // Nothing in the file names a setting, so this list must match readers() item by item.
    return ordered_json::array({s.feed_updated_sound, s.feed_checked_sound, s.check_interval, s.save_path,
                                text_or_zero(s.posting_key), text_or_zero(s.posting_token), s.play_intro_sound,
                                s.play_close_sound, s.player_volume, s.play_load_complete_sound, s.recent_limit,
                                recent, s.notifications, s.autoplay, s.start_maximised, s.global_hotkeys_enabled, keys,
                                s.boosted_volume, streams, s.compact_item_view});
}

std::vector<std::size_t> settings_from_json(const ordered_json& stored, user_settings& s) {
    if (!stored.is_array()) throw store_error("The settings file does not hold a list of settings.");
    const auto& r = readers();
    std::vector<std::size_t> unusable;
    // Stops at the shorter of the two: with 5 stored items only readers 0 to 4 run, and surplus
    // items are ignored. Going upwards matters, as the recent list depends on the limit before it.
    for (std::size_t i = 0; i < r.size() && i < stored.size(); ++i)
        if (!r[i](stored[i], s)) unusable.push_back(i);
    return unusable;
}

fs::path choose_settings_file(bool portable) {
    const fs::path documents = platform::documents_dir() / kSettingsFileName;
    const fs::path older = platform::documents_dir() / "rss data" / "settings.dat";
    std::error_code ec;
    // With an error code, a path that cannot be looked at counts as absent instead of throwing.
    if (fs::exists(documents, ec)) return documents;
    if (fs::exists(older, ec)) {
        // Copied through a temporary file and a rename, then deleted. Where the copy cannot
        // be made the older file stays in use where it is, so closing can still save.
        try {
            platform::write_file_atomically(documents, platform::read_file(older));
        } catch (const platform::file_error&) {
            return older;
        }
        fs::remove(older, ec);  // left behind, it is never read again: the documents file comes first
        return documents;
    }
    // Given back even when no file is there yet; load_settings then keeps the settings as they
    // are.
    if (portable) return fs::current_path() / kSettingsFileName;
    return documents;
}

ordered_json read_settings_json(const fs::path& file, long long recent_limit) {
    return read_stored_json(file, recent_items_only(recent_limit));
}

// All work is done on a copy, and the store is touched only at the end, so an exception on the way
// leaves it alone. The final replace() sets every field, so this belongs before other threads
// begin to change settings.
bool load_settings(settings_store& settings, run_facts& run) {
    const fs::path path = choose_settings_file(run.portable);
    // Set before the reading, so the path is known to the caller even when the file turns out to
    // be unreadable.
    run.settings_file = path;
    platform::remove_abandoned_writes(path.parent_path(), {path.filename().string()});
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    user_settings s = settings.copy();
    ordered_json stored;
    try {
        stored = read_settings_json(path, s.recent_limit);
    } catch (const store_error&) {
        throw store_error("The settings file could not be decoded.");
    }
    const auto unusable = settings_from_json(stored, s);
    // A file may hold these in plain form. They are protected before they reach the store, so the
    // next save writes the protected form.
    protect_in_place(s.posting_key);
    protect_in_place(s.posting_token);
    // Files whose autoplay item holds no flag come from a version that started maximised.
    if (stored.size() >= readers().size() && !as_flag(stored[kAutoplayItem])) {
        // Only an array of full length comes here, so the autoplay item surely exists. A stored 5
        // there, for example, turns start_maximised on whatever its own item said.
        s.autoplay = false;
        s.start_maximised = true;
    }
    settings.replace(std::move(s));
    return unusable.empty();
}

std::optional<fs::path> keep_unreadable_settings(const fs::path& file, const std::string& date) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    fs::path copy = file;
    copy += " (unreadable, " + date + ")";
    // The first copy has no number, so a second one of the same date gets 2. A failed check counts
    // as a free name and ends the search.
    for (int n = 2; fs::exists(copy, ec); ++n) {
        copy = file;
        copy += " (unreadable, " + date + ", " + std::to_string(n) + ")";
    }
    fs::copy_file(file, copy, ec);
    if (!ec) return copy;
    // A rename does not read the contents, so it can work where the copy failed; the file is then
    // gone from its old place.
    fs::rename(file, copy, ec);
    if (ec) return std::nullopt;
    return copy;
}

void save_settings(const settings_store& settings, const run_facts& run) {
    if (run.settings_file_kept_unread)
        throw store_error("The settings file " + run.settings_file.string() +
                          " could not be read, so it is not written over.");
    // The store is copied under its lock and written without it, so a slow disk holds up no other
    // thread.
    const std::string content = settings_to_json(settings.copy()).dump(1);
    platform::write_file_atomically(run.settings_file, content);
}

std::vector<std::string> read_categories() {
    const auto path = platform::find_data_file("categories.dat");
    if (!path) throw store_error("categories.dat could not be found.");
    const std::string content = platform::read_file(*path);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + start, end - start);
        while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (!utf8::valid(line)) throw store_error("categories.dat holds a line that is not UTF-8.");
        names.emplace_back(line);
        // Steps over the line break. A last line without one leaves start one past the size, which
        // ends the loop; a final line break leaves it at the size and adds no empty name.
        start = end + 1;
    }
    return names;
}

}  // namespace quillet
