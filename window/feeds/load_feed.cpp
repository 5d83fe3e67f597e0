// A feed's parse on demand, for the screens that show its content.
#include "window/wxe.h"

namespace quillet {

std::shared_ptr<const parsed_feed> Mywin::load_feed(const std::string& key) {
    const auto record = g.feeds.get(key);
    if (!record) return wxe::failed_feed();
    if (record->feed) return record->feed;
    std::shared_ptr<const parsed_feed> parsed;
    try {
        parsed = wxe::read_cached_feed(*record);
    } catch (const std::exception&) {
        // Not kept: the next call tries the file again.
        return wxe::failed_feed();
    }
    g.feeds.update(key, [&](feed_record& r) {
        if (!r.feed) r.feed = parsed;
    });
    return parsed;
}

}  // namespace quillet
