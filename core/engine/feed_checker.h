// Checking a feed: fetch, parse, find news, file the result and save it, on a worker
// of the pool. What a check found goes to the window as a check_event.
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "core/state/check_events.h"
#include "core/state/feed_record.h"
#include "core/store/feed_store.h"

#include <ctime>
#include <stop_token>
#include <string>

namespace quillet {

// What a check uses.
struct check_context {
    feed_store& store;
    check_event_queue& events;
    std::string version;  // for the user agent
};

// One whole check on the calling thread. The caller has marked the record as under check.
void check_feed(const check_context& context, const std::string& key, std::stop_token stop = {});

// A permanent move files the record under its new address. A record already filed
// there is the user's own feed: it is kept and the moved one is dropped, also on disk,
// where its folder keeps its downloads. Gives the new address.
std::string move_record(feed_store& store, const std::string& from, const std::string& to);

// Entries without a title are called "Item N", counted from the end.
void name_untitled_entries(parsed_feed& feed);
// Milliseconds until the earliest due check (0.7 s when one is due already); the
// default interval (seconds) when there are no feeds.
double next_check_in_ms(const feed_table& feeds, long long default_interval_s);
// "March 3rd, 2025 at 14:05:09" in local time.
std::string check_date_text(std::time_t when);
// The name a feed goes by in thread names and messages: its domain while it is still
// named by its address.
std::string feed_short_name(const feed_record& record);

}  // namespace quillet
