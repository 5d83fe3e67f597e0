/*
 * Settles an address in passes over an entry's links: an exact match with the picked one wins,
 * then the first link that is_episode_link accepts. text_field and links_of turn missing or
 * wrongly typed JSON into empty values. A malformed entry therefore falls through to the picked
 * address.
 */
#include "core/player/episode_choice.h"

namespace quillet::player {

namespace {
std::string text_field(const ordered_json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const ordered_json& links_of(const ordered_json& entry) {
    // Static, because the function returns a reference that must outlive the call.
    static const ordered_json none = ordered_json::array();
    if (!entry.is_object()) return none;
    const auto it = entry.find("links");
    return it != entry.end() && it->is_array() ? *it : none;
}
}  // namespace

bool is_episode_link(const ordered_json& link) {
    const std::string href = text_field(link, "href");
    const std::string type = text_field(link, "type");
    return href.ends_with(".mp3") || type == "audio/mpeg" || type == "audio/ogg" || type == "audio/wav";
}

std::string episode_address(const ordered_json& entry, const std::string& picked) {
    const ordered_json& links = links_of(entry);
    if (!picked.empty())
        for (const auto& link : links)
            if (text_field(link, "href") == picked) return picked;
    // A link can pass on its type alone, so an empty href is ruled out separately.
    for (const auto& link : links)
        if (is_episode_link(link) && !text_field(link, "href").empty()) return text_field(link, "href");
    return picked;
}

}  // namespace quillet::player
