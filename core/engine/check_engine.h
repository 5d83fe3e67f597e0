// The scheduling of feed checks: every due feed, in the order of the feed table, starts
// as soon as fewer than kMaxChecks checks run, on the pool's reused workers. A check
// asked for while every slot is taken waits, and starts before any due feed when a slot
// frees. A check that ends starts the next one at once; the window's heartbeat hands
// over the feeds that became due meanwhile. The engine never plays or shows anything:
// it pushes check_events, a "started" one for each check it starts.
#pragma once

#include "core/engine/feed_checker.h"
#include "core/state/worker_pool.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillet {

class check_engine {
public:
    static constexpr int kMaxChecks = 10;

    check_engine(feed_store& store, check_event_queue& events, worker_pool& workers, std::string version);
    check_engine(const check_engine&) = delete;
    check_engine& operator=(const check_engine&) = delete;

    // Starts the checks asked for, then every feed due at `now` that is not blocked and
    // not under check, in table order, while slots are free.
    void start_due(double now);

    enum class request_outcome { started, waiting, refused };
    // Asks for a check of this feed, due or not (the loader's check of a feed without a
    // usable cache, the user's own "update now", also of a blocked feed). It starts now
    // when a slot is free, else waits for one; refused when the feed is gone, under
    // check already, or the engine has stopped.
    request_outcome request(const std::string& key);
    // No check starts any more and the waiting ones are dropped; those running end on
    // their own.
    void stop();
    bool stopped() const { return stopped_; }
    int running() const;
    std::size_t waiting() const;

    feed_store& store() const { return context_.store; }
    check_event_queue& events() const { return context_.events; }
    worker_pool& workers() const { return workers_; }

private:
    struct claimed_check {
        std::string key;
        std::string thread_name;
    };
    // Claim while slots are free, under mu_: the checks asked for, oldest first; the due feeds.
    void claim_asked(std::vector<claimed_check>& claimed);
    void claim_due(double now, std::vector<claimed_check>& claimed);
    // Runs the claimed checks on workers; a check that cannot start is given back.
    void launch(const std::vector<claimed_check>& claimed);
    void give_back(const std::string& key);
    void ended();

    check_context context_;
    worker_pool& workers_;
    mutable std::mutex mu_;  // running_, asked_ and the claims that change them
    int running_ = 0;
    std::deque<std::string> asked_;  // asked for while every slot was taken, oldest first
    std::unordered_set<std::string> asked_keys_;
    std::atomic<bool> stopped_{false};
};

}  // namespace quillet
