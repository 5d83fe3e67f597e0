/*
 * Walks the feed keys on a pool worker, reads each cached parse, and asks the engine for a check
 * where none comes back, without waiting for that check. The worker holds the engine and the
 * counter by reference, so both must outlive it.
 */
#include "core/engine/cached_feed_loader.h"

#include "core/engine/check_engine.h"
#include "core/state/error_log.h"
#include "core/store/cached_feeds.h"

namespace quillet {

namespace {
void load_every_cached_feed(check_engine& checks, std::atomic<int>& left, const std::stop_token& stop) {
    const auto keys = checks.store().feeds().keys();
    left = static_cast<int>(keys.size());
    for (const auto& key : keys) {
        if (stop.stop_requested()) break;
        try {
            if (!cached_feed(checks.store(), key)) checks.request(key);
        } catch (const std::exception& e) {
            error_log::record("ERROR", e.what());
        }
        // A feed that failed is counted down too.
        --left;
    }
    // A stop leaves the loop with feeds still counted; the event follows in that case as well.
    left = 0;
    check_event done;
    done.what = check_event::kind::cache_loaded;
    checks.events().push(std::move(done));
}
}  // namespace

void start_cached_feed_loader(check_engine& checks, std::atomic<int>& left) {
    checks.workers().start("Quillet rSS loader",
                           [&checks, &left](std::stop_token stop) { load_every_cached_feed(checks, left, stop); });
}

}  // namespace quillet
