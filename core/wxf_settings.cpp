/*
 * Reads and writes the settings as one JSON list in which a setting is known only by its position.
 * Loading chooses the file, parses the list, runs one reader per position on a copy of the current
 * settings and puts the copy in place at the end; saving writes the same positions back to the
 * path that loading stored in g. The settings in g are reached under g.mu. The category names,
 * read from a data file of their own, are also replaced under that lock.
 */
#include "core/wxf.h"

#include "audio/audio.h"
#include "core/text/utf8.h"
#include "platform/paths.h"
#include "platform/protect.h"

#include <functional>

namespace fs = std::filesystem;

namespace quillet::wxf {

namespace {
const char* kSettingsName = "Quillet RSS Settings.dat";

// An absent value is stored as the number 0, which protected_reader turns back into an absent one.
ordered_json optional_text(const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(0); }

// Flags of older files may be stored as the numbers 1 and 0.
std::optional<bool> as_flag(const ordered_json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer() && (v.get<long long>() == 0 || v.get<long long>() == 1)) return v.get<long long>() == 1;
    return std::nullopt;
}

// Changes the cache while storing it: an entry whose stream is null or has no source is erased,
// and a live stream is replaced by its source and position.
ordered_json stored_streams(std::vector<stream_cache_entry>& streams) {
    ordered_json out = ordered_json::array();
    for (auto it = streams.begin(); it != streams.end();) {
        if (auto* live = std::get_if<std::shared_ptr<audio::Stream>>(&it->stream)) {
            if (!*live || (*live)->source().empty()) {
                it = streams.erase(it);
                continue;
            }
            // The right side is complete before the assignment destroys the shared pointer that
            // live points into. The entry then gives up its share of the stream.
            it->stream = saved_stream_position{(*live)->source(), (*live)->position_bytes()};
        }
        const auto& saved = std::get<saved_stream_position>(it->stream);
        out.push_back(ordered_json::array({it->address, ordered_json::array({saved.source, saved.position})}));
        ++it;
    }
    return out;
}

// One setting read from its stored item; false when the item cannot be taken.
using item_reader = std::function<bool(const ordered_json&, settings&)>;

// Picks the check by the field's type. A failed check leaves the field untouched. Any JSON number
// is taken for a numeric field, so 2.5 stored for an integer one is cut to 2.
template <class T>
item_reader reader(T settings::*field) {
    return [field](const ordered_json& v, settings& s) {
        if constexpr (std::is_same_v<T, bool>) {
            auto f = as_flag(v);
            if (!f) return false;
            s.*field = *f;
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!v.is_string()) return false;
            s.*field = v.get<std::string>();
        } else {
            if (!v.is_number()) return false;
            s.*field = v.get<T>();
        }
        return true;
    };
}

// Text is taken as it stands, protected or not; load_settings protects it afterwards where needed.
item_reader protected_reader(std::optional<std::string> settings::*field) {
    return [field](const ordered_json& v, settings& s) {
        if (v.is_number() && v.get<double>() == 0) s.*field = std::nullopt;
        else if (v.is_string()) s.*field = v.get<std::string>();
        else return false;
        return true;
    };
}

// The rows are gathered aside and moved in at the end, so one malformed row refuses the whole item
// and leaves the old list as it was. The two readers below work the same way.
bool read_recent(const ordered_json& v, settings& s) {
    if (!v.is_array()) return false;
    std::vector<recent_item> items;
    for (const auto& e : v) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_string()) return false;
        items.push_back({e[0].get<std::string>(), e[1].get<std::string>()});
    }
    s.recentlist = std::move(items);
    return true;
}

// Each row is [modifiers, key, [four flags]].
bool read_gkeys(const ordered_json& v, settings& s) {
    if (!v.is_array()) return false;
    std::vector<hotkey_entry> keys;
    for (const auto& e : v) {
        if (!e.is_array() || e.size() != 3 || !e[0].is_number_integer() || !e[1].is_number_integer() ||
            !e[2].is_array() || e[2].size() != 4)
            return false;
        hotkey_entry k{e[0].get<unsigned>(), e[1].get<int>(), {}};
        for (int i = 0; i < 4; ++i) {
            auto f = as_flag(e[2][i]);
            if (!f) return false;
            k.boxes[i] = *f;
        }
        keys.push_back(k);
    }
    s.gkeys = std::move(keys);
    return true;
}

// Each row is [address, [source, position]]. Entries come back as saved positions, never as live
// streams.
bool read_streams(const ordered_json& v, settings& s) {
    if (!v.is_array()) return false;
    std::vector<stream_cache_entry> streams;
    for (const auto& e : v) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_array() || e[1].size() != 2 ||
            !e[1][0].is_string() || !e[1][1].is_number())
            return false;
        streams.push_back({e[0].get<std::string>(), saved_stream_position{e[1][0].get<std::string>(), e[1][1].get<long long>()}});
    }
    s.streams = std::move(streams);
    return true;
}

// `autoplay` is read raw: a stored value that is no flag triggers the older-file rule.
bool read_autoplay(const ordered_json& v, settings& s) {
    // Always accepts the item, since a refusal would stop the reading of the settings after it.
    // load_settings looks at the raw value again.
    s.autoplay = as_flag(v).value_or(false);
    return true;
}

// The order is the file format: reader n takes item n of the list, and settings_to_json must write
// the same 20 items in the same order. A setting inserted in the middle would shift the meaning of
// those after it in existing files.
const std::vector<item_reader>& readers() {
    static const std::vector<item_reader> r = {
        reader(&settings::feedupdated), reader(&settings::feedchecked), reader(&settings::checklimit),
        reader(&settings::savepath),    protected_reader(&settings::userkey), protected_reader(&settings::usertoken),
        reader(&settings::play_intro),  reader(&settings::play_outrow),  reader(&settings::volume),
        reader(&settings::playdfinish), reader(&settings::stored_recent), read_recent,
        reader(&settings::windows_notes), read_autoplay,                 reader(&settings::startmax),
        reader(&settings::glk),         read_gkeys,                      reader(&settings::boosted_volume),
        read_streams,                   reader(&settings::compressed)};
    return r;
}

void protect_in_place(std::optional<std::string>& v) {
    // The test keeps a value that is already protected from being wrapped a second time.
    if (v && !platform::is_protected(*v)) v = platform::protect(*v);
}

fs::path choose_settings_file() {
    const fs::path documents = platform::documents_dir() / kSettingsName;
    const fs::path older = platform::documents_dir() / "rss data" / "settings.dat";
    std::error_code ec;
    if (fs::exists(documents, ec)) return documents;
    if (fs::exists(older, ec)) {
        // Copy through a temporary file and a rename, then delete: a failure leaves the older file in place.
        write_whole_file(documents, read_whole_file(older));
        if (!fs::remove(older, ec) || ec) throw error("Could not remove the older settings file.");
        return documents;
    }
    // Reached only when neither file exists in the documents folder, so an existing one there wins
    // over portable mode.
    if (g.portable == 1) return fs::current_path() / kSettingsName;
    return documents;
}
}  // namespace

ordered_json settings_to_json(settings& s) {
    ordered_json recent = ordered_json::array();
    for (const auto& r : s.recentlist) recent.push_back(ordered_json::array({r.text, r.feed_key}));
    ordered_json keys = ordered_json::array();
    for (const auto& k : s.gkeys)
        keys.push_back(ordered_json::array({k.modifiers, k.key, ordered_json::array({k.boxes[0], k.boxes[1], k.boxes[2], k.boxes[3]})}));
    ordered_json streams = stored_streams(s.streams);
    // Position for position the order of readers().
    return ordered_json::array({s.feedupdated, s.feedchecked, s.checklimit, s.savepath, optional_text(s.userkey),
                                optional_text(s.usertoken), s.play_intro, s.play_outrow, s.volume, s.playdfinish,
                                s.stored_recent, recent, s.windows_notes, s.autoplay, s.startmax, s.glk, keys,
                                s.boosted_volume, streams, s.compressed});
}

std::size_t settings_from_json(const ordered_json& list, settings& s) {
    if (!list.is_array()) throw error("The settings file does not hold a list of settings.");
    const auto& r = readers();
    // Reading stops at the first item refused or at the end of the shorter list. If item 7 is
    // refused, 7 is returned and the settings from there on keep the values they had in s.
    std::size_t taken = 0;
    while (taken < r.size() && taken < list.size() && r[taken](list[taken], s)) ++taken;
    return taken;
}

std::string load_settings() {
    const fs::path path = choose_settings_file();
    std::lock_guard lock(g.mu);
    // Stored before the test for the file, so that a first save has a target even when there is
    // nothing to load yet.
    g.settingspath = path;
    std::error_code ec;
    if (!fs::exists(path, ec)) return g.s.savepath;
    ordered_json list;
    try {
        list = ordered_json::parse(read_whole_file(path));
    } catch (const nlohmann::json::exception&) {
        throw error("The settings file could not be decoded.");
    }
    // Work is done on a copy: if an item throws, the settings in use stay unchanged.
    settings s = g.s;
    const std::size_t taken = settings_from_json(list, s);
    protect_in_place(s.userkey);
    protect_in_place(s.usertoken);
    // Item 13 is autoplay. Comparing the count first also proves that the list is long enough to
    // be indexed. A value such as "yes" there turns autoplay off and startmax on.
    if (taken == readers().size() && !as_flag(list[13])) {
        s.autoplay = false;
        s.startmax = true;
    }
    g.s = std::move(s);
    return g.s.savepath;
}

void savesettings_real(const fs::path&, const fs::path&) {
    std::string content;
    fs::path path;
    {
        // Needed for more than reading, as settings_to_json also alters the stream cache. The lock
        // is released before the disk write, so a slow disk does not hold up other threads.
        std::lock_guard lock(g.mu);
        content = settings_to_json(g.s).dump(1);
        path = g.settingspath;
    }
    write_whole_file(path, content);
}

void cat() {
    auto path = platform::find_data_file("categories.dat");
    if (!path) throw error("categories.dat could not be found.");
    const std::string content = read_whole_file(*path);
    std::vector<std::string> names;
    std::size_t start = 0;
    // A newline at the very end adds no name, but an empty line in between does: "a", an empty
    // line and "b" give three names, the second one empty.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        // Strips the carriage return of files with Windows line ends; spaces stay.
        const auto first = line.find_first_not_of("\r\n");
        const auto last = line.find_last_not_of("\r\n");
        line = first == std::string::npos ? "" : line.substr(first, last - first + 1);
        if (!utf8::valid(line)) throw error("categories.dat holds a line that is not UTF-8.");
        names.push_back(line);
        start = end + 1;
    }
    // Taken only once the whole file has passed, so a bad line leaves the earlier categories in
    // place.
    std::lock_guard lock(g.mu);
    g.categories = std::move(names);
}

}  // namespace quillet::wxf
