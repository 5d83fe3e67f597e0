// Which of an entry's links are episodes. Each place that asks has its own rule: the
// details pane, the entry list's menu (the address only) and the downloaded test.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <optional>
#include <string>
#include <vector>

namespace quillet::view {

// The details pane's rule: an audio type (in any case), or an address ending in ".mp3"
// (exactly).
bool is_pane_media_link(const feed_link& link);

// An entry's addresses as the entry list's menu sees them, each kind in link order.
struct menu_links {
    std::vector<std::string> media;  // contain ".mp3", ".ogg", ".wav", ".m4a" or "mp4" (exact case)
    std::vector<std::string> other;
};
menu_links split_for_media_menu(const ordered_json& entry);

// The episode file a download keeps for the entry: the first link whose address ends
// in ".mp3" or whose type is "audio/mpeg", "audio/ogg" or "audio/wav".
std::optional<std::string> episode_audio_link(const ordered_json& entry);

}  // namespace quillet::view
