/*
 * Builds the filter's choices from a feed's entries and picks the entries that pass the chosen
 * one. The choices and the test for a value read the fields through the same helper, so a value
 * offered as a choice matches the entries it came from. The downloaded filter needs a step before
 * it: downloaded_entries looks on disk and produces the flags that passing_entries takes, both
 * indexed by the entry's position in the parse.
 */
#include "core/view/entry_filter.h"

#include "core/store/feed_store.h"
#include "core/store/info_table.h"
#include "core/view/entry_rows.h"
#include "core/view/episode_links.h"

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace quillet::view {

namespace {
// A season or episode type as text: nothing when the entry lacks the field or it holds
// no value.
std::optional<std::string> field_text(const ordered_json& entry, const char* name) {
    const auto it = entry.find(name);
    if (it == entry.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // A season given as the number 2 becomes "2", the same choice as a season given as the text
    // "2".
    if (it->is_number()) return it->dump();
    return std::nullopt;
}

// The feed parser's name for an entry's episode type.
constexpr const char* kEpisodeType = "itunes_episodetype";
constexpr const char* kSeason = "itunes_season";

const std::vector<ordered_json>& entries_of(const parsed_feed& feed) {
    // Static, so the reference stays good after the return and repeated calls for one feed give
    // iterators into the same vector.
    static const std::vector<ordered_json> none;
    return feed.entries ? *feed.entries : none;
}
}  // namespace

bool has_season_data(const parsed_feed& feed) {
    return std::any_of(entries_of(feed).begin(), entries_of(feed).end(), [](const ordered_json& e) {
        for (const char* name : {kEpisodeType, kSeason})
            if (const auto it = e.find(name); it != e.end() && !it->is_null()) return true;
        return false;
    });
}

std::vector<filter_choice> filter_choices(const parsed_feed& feed) {
    std::vector<std::string> values;
    for (const auto& e : entries_of(feed))
        for (const char* name : {kEpisodeType, kSeason})
            if (const auto v = field_text(e, name); v && std::find(values.begin(), values.end(), *v) == values.end())
                values.push_back(*v);
    std::sort(values.begin(), values.end());  // byte order is code-point order in UTF-8
    std::vector<filter_choice> choices{{"Clear.", {entry_filter::kind::everything, {}}},
                                       {"Downloaded", {entry_filter::kind::downloaded, {}}}};
    // Only the label says "(empty)"; the filter keeps the empty text, since that is what the
    // entries are compared with.
    for (auto& v : values) choices.push_back({v.empty() ? "(empty)" : v, {entry_filter::kind::value, v}});
    return choices;
}

std::vector<std::size_t> passing_entries(const parsed_feed& feed, const entry_filter& filter,
                                         const std::vector<bool>& downloaded) {
    const auto& entries = entries_of(feed);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool passes = false;
        switch (filter.what) {
            case entry_filter::kind::everything: passes = true; break;
            // An entry without a flag counts as not downloaded, so the default empty list lets
            // nothing pass.
            case entry_filter::kind::downloaded: passes = i < downloaded.size() && downloaded[i]; break;
            case entry_filter::kind::value:
                // A missing field is nullopt and equals no text, not even an empty one, so the
                // "(empty)" choice passes only entries that really hold an empty value.
                passes = field_text(entries[i], kEpisodeType) == filter.value || field_text(entries[i], kSeason) == filter.value;
                break;
        }
        if (passes) out.push_back(i);
    }
    return out;
}

std::vector<bool> downloaded_entries(feed_store& store, const std::string& key, const parsed_feed& feed) {
    const auto& entries = entries_of(feed);
    std::vector<std::size_t> with_audio;
    std::vector<episode_name_request> requests;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const auto link = episode_audio_link(entries[i])) {
            // Ties request n back to its entry: if only entries 1 and 4 have audio, with_audio is
            // {1, 4} and names[1] sets out[4].
            with_audio.push_back(i);
            requests.push_back({*link, episode_file_title(feed, i)});
        }
    std::vector<bool> out(entries.size(), false);
    // A feed without audio links leaves here before the store is asked for names.
    if (requests.empty()) return out;
    const auto names = episode_file_names(store, key, requests);
    const fs::path downloads = feed_folder(store, key) / "downloads";
    for (std::size_t n = 0; n < names.size(); ++n) {
        // With an error code, exists does not throw; a path that cannot be examined gives false
        // and the entry counts as not downloaded.
        std::error_code ec;
        out[with_audio[n]] = fs::exists(downloads / names[n], ec);
    }
    return out;
}

}  // namespace quillet::view
