// The scheduling of feed checks: every due feed, in the order of the feed table, starts
// as soon as fewer than kMaxChecks checks run, on the pool's reused workers. A check
// that ends starts the next due feed at once; the window's heartbeat hands over the
// feeds that became due meanwhile. The engine never plays or shows anything: it pushes
// check_events, a "started" one for each check it starts.
#pragma once

#include "core/engine/feed_checker.h"
#include "core/state/worker_pool.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace quillet {

class check_engine {
public:
    static constexpr int kMaxChecks = 10;

    check_engine(feed_store& store, check_event_queue& events, worker_pool& workers, std::string version);
    check_engine(const check_engine&) = delete;
    check_engine& operator=(const check_engine&) = delete;

    // Starts every feed due at `now` that is not blocked and not under check, in table
    // order, while slots are free.
    void start_due(double now);
    // Starts a check of this feed now, due or not (the user's own "update now", also of
    // a blocked feed); false when it is gone, under check, every slot is taken, or the
    // engine has stopped.
    bool start(const std::string& key);
    // No check starts any more; those running end on their own.
    void stop();
    bool stopped() const { return stopped_; }
    int running() const;

    feed_store& store() const { return context_.store; }
    check_event_queue& events() const { return context_.events; }
    worker_pool& workers() const { return workers_; }

private:
    struct claimed_check {
        std::string key;
        std::string thread_name;
    };
    // Runs the claimed checks on workers; a check that cannot start is given back.
    void launch(const std::vector<claimed_check>& claimed);
    void give_back(const std::string& key);
    void ended();

    check_context context_;
    worker_pool& workers_;
    mutable std::mutex mu_;  // running_ and the claims that raise it
    int running_ = 0;
    std::atomic<bool> stopped_{false};
};

}  // namespace quillet
