// At start, every feed's cached parse is read in the background, so the screens open
// without waiting; a feed without a usable cache is checked instead.
#pragma once

namespace quillet {

class app_state;

// Starts the loader on a worker. It counts down state.feeds_left_to_load and ends with
// a cache_loaded event.
void start_cached_feed_loader(app_state& state);

}  // namespace quillet
