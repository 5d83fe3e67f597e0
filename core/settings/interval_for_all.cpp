/*
 * Changes the interval of the feeds in memory first and writes their records as a separate step.
 * The keys answered by set_interval_on_all_feeds are meant for save_feed_records, where a stop or
 * a failed save leaves the change in memory as it is.
 */
#include "core/settings/interval_for_all.h"

#include "core/store/feed_store.h"

namespace quillet {

std::vector<std::string> set_interval_on_all_feeds(feed_table& feeds, long long seconds, double now) {
    std::vector<std::string> changed;
    for (const auto& key : feeds.keys()) {
        const bool found = feeds.update(key, [&](feed_record& r) {
            r.check_interval = seconds;
            // A block is a due time far away; a new one would lift it.
            if (!r.blocked) r.next_check_due = now + static_cast<double>(seconds);
        });
        if (found) changed.push_back(key);
    }
    return changed;
}

std::vector<std::string> save_feed_records(feed_store& store, const std::vector<std::string>& keys,
                                           const std::stop_token& stop) {
    std::vector<std::string> failed;
    for (const auto& key : keys) {
        if (stop.stop_requested()) break;
        if (!store.feeds().contains(key)) continue;  // deleted meanwhile: nothing to save
        try {
            save_feed(store, key);
        } catch (const std::exception&) {
            // The feed may have gone since the check above, so the record can be missing; the key
            // then stands for the name.
            const auto record = store.feeds().get(key);
            failed.push_back(record && !record->display_name.empty() ? record->display_name : key);
        }
    }
    return failed;
}

}  // namespace quillet
