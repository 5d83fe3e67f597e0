// Records written by older versions have no category or no newest-entry title. Once,
// before the main screen, each such record is completed from its cached parse or, when
// that cannot be read, from a fresh fetch, and saved.
#pragma once

#include "core/state/feed_record.h"

#include <atomic>
#include <cstddef>
#include <stop_token>

namespace quillet {

class app_state;

bool is_older_record(const feed_record& record);
bool needs_store_upgrade(const app_state& state);

// Runs on the calling thread over the feeds filed when it starts; `position` is the
// place in that list of the feed being looked at, and its length at the end. A feed
// whose upgrade fails is left as it was, unsaved, for the next start to try again.
// Gives the length of the list.
std::size_t upgrade_store(app_state& state, std::stop_token stop, std::atomic<std::size_t>& position);

}  // namespace quillet
