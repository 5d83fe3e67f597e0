/*
 * Walks a parsed feed once and collects the downloadable episodes and the distinct seasons.
 * archive_offer_of asks season_of and episode_link about each entry that is an object; nullopt
 * from them means that the entry has no such value.
 */
#include "core/downloads/archive_episodes.h"

#include "core/player/episode_choice.h"
#include "core/store/feed_store.h"

#include <algorithm>

namespace quillet::downloads {

namespace {
// A field's text; numbers, as some feeds give seasons, in their written form.
std::optional<std::string> field_text(const ordered_json& entry, const char* name) {
    const auto it = entry.find(name);
    if (it == entry.end() || it->is_null()) return std::nullopt;
    // A numeric 2 is dumped as "2", so it matches a season written as the string "2".
    std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> season_of(const ordered_json& entry) {
    // The type wins: an entry of type "bonus" with season 3 is listed under "bonus".
    if (auto type = field_text(entry, "itunes_episodetype")) return type;
    return field_text(entry, "itunes_season");
}

std::optional<std::string> episode_link(const ordered_json& entry) {
    const auto links = entry.find("links");
    if (links == entry.end() || !links->is_array()) return std::nullopt;
    for (const auto& link : *links) {
        if (!player::is_episode_link(link)) continue;
        const auto href = link.find("href");
        // An episode link without a usable href is passed over and the next link is tried.
        if (href != link.end() && href->is_string() && !href->get<std::string>().empty()) return href->get<std::string>();
    }
    return std::nullopt;
}
}  // namespace

archive_offer archive_offer_of(const parsed_feed& feed) {
    archive_offer offer;
    if (!feed.entries) return offer;
    for (const auto& entry : *feed.entries) {
        if (!entry.is_object()) continue;
        // Collected before the checks below, so a season can be listed although none of its
        // entries offers an episode.
        const auto season = season_of(entry);
        if (season && std::find(offer.seasons.begin(), offer.seasons.end(), *season) == offer.seasons.end())
            offer.seasons.push_back(*season);
        const auto address = episode_link(entry);
        const auto title = entry_title(entry);
        if (!address || !title) continue;
        const auto slash = address->find_last_of('/');
        offer.episodes.push_back(
            {*address, address->substr(slash == std::string::npos ? 0 : slash + 1), safe_file_name(*title), season});
    }
    return offer;
}

}  // namespace quillet::downloads
