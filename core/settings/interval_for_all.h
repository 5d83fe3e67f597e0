// "Set this time on all currently added feeds.": one check interval for every feed.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

namespace quillet {

class feed_store;
class feed_table;

// Gives every feed the interval and the next check at now + seconds, at once in
// memory. A blocked feed keeps its block: only its interval changes. Answers the
// keys of the feeds changed, in the table's order.
std::vector<std::string> set_interval_on_all_feeds(feed_table& feeds, long long seconds, double now);

// Writes the records' "url.dat" files; answers the names of the feeds that could not
// be saved (their change holds in memory). Stops early when asked to.
std::vector<std::string> save_feed_records(feed_store& store, const std::vector<std::string>& keys,
                                           const std::stop_token& stop = {});

}  // namespace quillet
