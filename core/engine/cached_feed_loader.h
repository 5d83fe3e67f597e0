// At start, every feed's cached parse is read in the background, so the screens open
// without waiting; a feed without a usable cache is checked instead.
#pragma once

#include <atomic>

namespace quillet {

class check_engine;

// Starts the loader on one of the engine's workers. It counts `left` down to 0 and ends
// with a cache_loaded event.
void start_cached_feed_loader(check_engine& checks, std::atomic<int>& left);

}  // namespace quillet
