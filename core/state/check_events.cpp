/*
 * Guards the events with one mutex; taking them swaps in an empty vector, so pushing workers
 * hardly wait.
 */
#include "core/state/check_events.h"

#include <utility>

namespace quillet {

void check_event_queue::push(check_event event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
}

std::vector<check_event> check_event_queue::take_all() {
    std::lock_guard lock(mu_);
    return std::exchange(events_, {});
}

}  // namespace quillet
