#include "core/engine/cached_feed_loader.h"

#include "core/engine/feed_checker.h"
#include "core/state/error_log.h"
#include "core/state/app_state.h"
#include "core/store/cached_feeds.h"

namespace quillet {

namespace {
void load_every_cached_feed(app_state& state, const std::stop_token& stop) {
    const auto keys = state.feeds.keys();
    state.feeds_left_to_load = static_cast<int>(keys.size());
    for (const auto& key : keys) {
        if (stop.stop_requested()) break;
        try {
            if (!cached_feed(state, key)) start_check(state, key);
        } catch (const std::exception& e) {
            error_log::record("ERROR", e.what());
        }
        --state.feeds_left_to_load;
    }
    state.feeds_left_to_load = 0;
    check_event done;
    done.what = check_event::kind::cache_loaded;
    state.events.push(std::move(done));
}
}  // namespace

void start_cached_feed_loader(app_state& state) {
    state.workers.start("Quillet rSS loader", [&state](std::stop_token stop) { load_every_cached_feed(state, stop); });
}

}  // namespace quillet
