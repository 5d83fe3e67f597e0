/*
 * Decides which feed checks run and starts them on pool workers. Feeds are first claimed under
 * mu_, which marks the record as under check and takes a slot in running_; launch then starts them
 * with the lock released. A check that ends frees its slot and calls start_due again, so the work
 * goes on without outside calls while feeds are due. The workers hold a pointer to the engine, so
 * it must outlive the checks it started.
 */
#include "core/engine/check_engine.h"

#include "core/state/clock.h"
#include "core/state/error_log.h"
#include "core/text/scope_guard.h"

#include <algorithm>
#include <optional>

namespace quillet {

namespace {
// Marks the record as under check; nothing when it is already.
std::optional<std::string> claim(feed_record& r) {
    if (r.check_running) return std::nullopt;
    r.check_running = true;
    return "Quillet rSS fetcher for " + feed_short_name(r);
}

check_event started(const std::string& key) {
    check_event e;
    e.what = check_event::kind::started;
    e.feed_key = key;
    return e;
}
}  // namespace

check_engine::check_engine(feed_store& store, check_event_queue& events, worker_pool& workers, std::string version)
    : context_{store, events, std::move(version)}, workers_(workers) {}

void check_engine::start_due(double now) {
    std::vector<claimed_check> claimed;
    {
        std::lock_guard lock(mu_);
        claim_asked(claimed);
        claim_due(now, claimed);
    }
    // This stays outside the lock because give_back takes mu_ itself, and a std::mutex must not be
    // locked twice by one thread.
    launch(claimed);
}

check_engine::request_outcome check_engine::request(const std::string& key) {
    std::vector<claimed_check> claimed;
    {
        std::lock_guard lock(mu_);
        if (stopped_) return request_outcome::refused;
        // A key already waiting is not queued twice, but the call still tries to fill free slots.
        if (!asked_keys_.contains(key)) {
            bool can_check = false;
            // can_check stays false when the feed is gone, as there is then no record to look at.
            context_.store.feeds().update(key, [&](feed_record& r) { can_check = !r.check_running; });
            if (!can_check) return request_outcome::refused;
            asked_.push_back(key);
            asked_keys_.insert(key);
        }
        // Those asked for earlier go first.
        claim_asked(claimed);
    }
    launch(claimed);
    const bool started = std::any_of(claimed.begin(), claimed.end(), [&](const auto& c) { return c.key == key; });
    return started ? request_outcome::started : request_outcome::waiting;
}

void check_engine::claim_asked(std::vector<claimed_check>& claimed) {
    while (running_ < kMaxChecks && !asked_.empty()) {
        const std::string key = std::move(asked_.front());
        asked_.pop_front();
        // The key is forgotten whether or not the claim succeeds, so the feed can be asked for
        // again.
        asked_keys_.erase(key);
        // A feed gone, or started meanwhile by the user, is dropped.
        context_.store.feeds().update(key, [&](feed_record& r) {
            if (auto name = claim(r)) {
                claimed.push_back({key, std::move(*name)});
                ++running_;
            }
        });
    }
}

void check_engine::claim_due(double now, std::vector<claimed_check>& claimed) {
    if (stopped_ || running_ >= kMaxChecks) return;
    // Only the slots left over by claim_asked are offered: with 7 checks running, the limit passed
    // is 3. The function answers true just for records it has claimed.
    running_ += static_cast<int>(context_.store.feeds().take_first(
        static_cast<std::size_t>(kMaxChecks - running_), [&](feed_record& r) {
            if (r.blocked || r.next_check_due > now) return false;
            auto name = claim(r);
            if (name) claimed.push_back({r.key, std::move(*name)});
            return name.has_value();
        }));
}

void check_engine::launch(const std::vector<claimed_check>& claimed) {
    for (const auto& [key, thread_name] : claimed) {
        bool running = false;
        try {
            running = workers_.start(thread_name, [this, key](std::stop_token stop) {
                // The guard acts even when check_feed throws, so the slot is not lost.
                const scope_guard next([this] { ended(); });
                check_feed(context_, key, stop);
            });
        } catch (const std::exception& e) {
            error_log::record("ERROR", e.what());
        }
        if (running) context_.events.push(started(key));
        else give_back(key);
    }
}

void check_engine::give_back(const std::string& key) {
    // Claiming leaves next_check_due alone, so a due feed is still due for a later start_due; a
    // request is not queued again.
    context_.store.feeds().update(key, [](feed_record& r) { r.check_running = false; });
    std::lock_guard lock(mu_);
    --running_;
}

// The slot is free: the next due feed takes it at once.
void check_engine::ended() {
    {
        // This lock must end before start_due, which takes mu_ again.
        std::lock_guard lock(mu_);
        --running_;
    }
    try {
        // An exception must not get out of here, as ended runs from a scope guard while its scope
        // is being left.
        start_due(epoch_seconds());
    } catch (const std::exception& e) {
        error_log::record("ERROR", e.what());
    }
}

void check_engine::stop() {
    std::lock_guard lock(mu_);
    // Checks that end still call start_due afterwards; with stopped_ set and the queue empty, it
    // claims nothing.
    stopped_ = true;
    asked_.clear();
    asked_keys_.clear();
}

int check_engine::running() const {
    std::lock_guard lock(mu_);
    return running_;
}

std::size_t check_engine::waiting() const {
    std::lock_guard lock(mu_);
    return asked_.size();
}

}  // namespace quillet
