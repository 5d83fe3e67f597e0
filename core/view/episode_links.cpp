/*
 * Sorts an entry's links into episodes and others by three separate rules, which can disagree
 * about the same link: one ending in ".mp3?x=1" is media for the menu, but the other two then
 * depend on its type.
 */
#include "core/view/episode_links.h"

#include "core/text/ascii.h"

namespace quillet::view {

namespace {
bool ends_with_mp3(const std::string& address) {
    return address.size() >= 4 && address.compare(address.size() - 4, 4, ".mp3") == 0;
}
}  // namespace

bool is_pane_media_link(const feed_link& link) {
    return text::to_lower_ascii(link.type).find("audio") != std::string::npos || ends_with_mp3(link.href);
}

menu_links split_for_media_menu(const ordered_json& entry) {
    menu_links out;
    for (const auto& link : entry_links(entry)) {
        // A link without an address lands in neither list.
        if (link.href.empty()) continue;
        bool media = false;
        for (const char* mark : {".mp3", ".ogg", ".wav", ".m4a", "mp4"})
            media = media || link.href.find(mark) != std::string::npos;
        (media ? out.media : out.other).push_back(link.href);
    }
    return out;
}

std::optional<std::string> episode_audio_link(const ordered_json& entry) {
    for (const auto& link : entry_links(entry)) {
        // The type must match exactly here, so "Audio/MPEG" is not enough without an ".mp3"
        // ending.
        if (ends_with_mp3(link.href) || link.type == "audio/mpeg" || link.type == "audio/ogg" || link.type == "audio/wav")
            return link.href;
    }
    return std::nullopt;
}

}  // namespace quillet::view
