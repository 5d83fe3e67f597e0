/*
 * Keeps playback positions in three places: one point per feed in its info table, a list of stream
 * positions in the user settings, and played shares on the feed's record. find_resume_point reads
 * the first two and first_named picks between them, the feed's point winning. A stored stream
 * address counts only up to its first line break, so it passes through stream_address before it is
 * compared or returned. remember_stream must have added an address before update_stream_position
 * can change it.
 */
#include "core/player/resume_points.h"

#include "core/state/app_state.h"
#include "core/store/feed_store.h"
#include "core/store/info_table.h"
#include "core/store/store_error.h"

#include <algorithm>

namespace quillet::player {

namespace {
constexpr const char* kResumeKey = "lpq";

std::optional<resume_point> first_named(const std::optional<resume_point>& feed_point,
                                        const std::vector<stream_position>& streams,
                                        const std::vector<std::string>& names) {
    const auto wanted = [&](const std::string& name) {
        return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
    };
    if (feed_point && wanted(feed_point->name)) return feed_point;
    for (const auto& s : streams) {
        const std::string address = stream_address(s.address);
        if (wanted(address)) return resume_point{address, stream_address(s.source), s.position};
    }
    return std::nullopt;
}
}  // namespace

std::optional<resume_point> stored_resume_point(const ordered_json& info_table) {
    const auto it = info_table.find(kResumeKey);
    if (it == info_table.end()) return std::nullopt;
    const ordered_json& v = *it;
    // The shape is [name, [source, position]], as file_resume_point writes it. Each level is
    // checked first because get throws on a wrong type; any other shape counts as no point.
    if (!v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_array() || v[1].size() != 2 ||
        !v[1][0].is_string() || !v[1][1].is_number())
        return std::nullopt;
    return resume_point{v[0].get<std::string>(), v[1][0].get<std::string>(), v[1][1].get<long long>()};
}

void file_resume_point(app_state& state, const std::string& feed_key, const resume_point& point) {
    change_info_table(state.store, feed_key, [&](ordered_json& table) {
        table[kResumeKey] = ordered_json::array({point.name, ordered_json::array({point.source, point.position})});
    });
}

std::optional<resume_point> find_resume_point(app_state& state, const std::string& feed_key,
                                              const std::vector<std::string>& names) {
    std::optional<resume_point> feed_point;
    try {
        feed_point = stored_resume_point(read_info_table(feed_folder(state.store, feed_key)));
    } catch (const store_error&) {
        // A table that cannot be read holds no resume point; the streams may still.
    }
    return first_named(feed_point, state.settings.get(&user_settings::stream_positions), names);
}

// Without a line break find_first_of gives npos, and substr keeps the whole text.
std::string stream_address(const std::string& stored) { return stored.substr(0, stored.find_first_of("\r\n")); }

void remember_stream(app_state& state, const std::string& address) {
    state.settings.update([&](user_settings& s) {
        auto& streams = s.stream_positions;
        // New entries go to the back, so the oldest are at the front. Once the list is over the
        // limit, the newest kStreamCacheLimit - 1 stay, and the push below brings it to exactly
        // the limit.
        if (streams.size() > kStreamCacheLimit)
            streams.erase(streams.begin(), streams.end() - static_cast<std::ptrdiff_t>(kStreamCacheLimit - 1));
        streams.push_back({address, address, 0});
    });
}

void update_stream_position(app_state& state, const std::string& address, long long position) {
    state.settings.update([&](user_settings& s) {
        // Only the first match changes, the same entry first_named would find; an address not in
        // the list changes nothing.
        for (auto& entry : s.stream_positions)
            if (stream_address(entry.address) == address) {
                entry.source = address;
                entry.position = position;
                return;
            }
    });
}

void record_played_share(app_state& state, const std::string& feed_key, const std::string& name, double percent) {
    // Added at the end even when the name is there already; played_share searches from the back,
    // so the latest share counts.
    state.feeds.update(feed_key, [&](feed_record& r) { r.played_files.push_back({name, percent}); });
}

std::optional<double> played_share(const std::vector<played_file>& played, const std::string& file_name,
                                   const std::string& address) {
    const auto same_episode = [&](const played_file& entry) {
        // An entry may match by its whole source, by the last part of its path ("shows/a.mp3" for
        // "a.mp3") or by address. The empty check keeps a missing address from matching an empty
        // source.
        return entry.source == file_name || source_name(entry.source) == file_name ||
               (!address.empty() && entry.source == address);
    };
    const auto last = std::find_if(played.rbegin(), played.rend(), same_episode);
    if (last == played.rend()) return std::nullopt;
    return last->percent;
}

std::string source_name(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace quillet::player
