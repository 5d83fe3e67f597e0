// Which address of an entry an episode action works on.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <string>

namespace quillet::player {

// A link to an episode: its address ends with ".mp3", or its type is "audio/mpeg",
// "audio/ogg" or "audio/wav". A link without a type is judged by its address alone.
bool is_episode_link(const ordered_json& link);

// The address the user picked when it is one of the entry's links; otherwise the
// entry's first episode link; otherwise the one picked (empty when none was).
std::string episode_address(const ordered_json& entry, const std::string& picked);

}  // namespace quillet::player
