// The main screen's status line: what is being checked, loaded and in trouble, or
// when the next check comes. A pure function of what it is given.
#pragma once

#include "core/state/feed_record.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quillet::view {

// What the status line and the heartbeat read of one record.
struct feed_glance {
    std::string key;
    std::string display_name;
    double next_check_due = 0;
    bool check_running = false;
    bool needs_attention = false;  // in error, or its last fetch answered above 399
};
feed_glance glance(const feed_record& record);

// Up to five names joined by ", " and ended by ".".
std::string list_as_sentence(const std::vector<std::string>& names);

// The feeds being updated are named up to five, then counted ("and 3 more").
// `next_check_clock` gives the "HH:MM:SS" of the next check; called only when nothing is due.
std::string status_text(const std::vector<feed_glance>& feeds, double now, std::size_t loading_count,
                        const std::function<std::string()>& next_check_clock);

}  // namespace quillet::view
