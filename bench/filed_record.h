// A feed record as the program files one today: with a category and the newest entry's
// title, so that no window takes it for a record of an older version and stops to
// upgrade the store.
#pragma once

#include "core/state/clock.h"
#include "core/state/feed_record.h"

#include <memory>
#include <string>

namespace quillet::bench {

inline feed_record filed_record(std::string key, std::string name, std::string category,
                                std::shared_ptr<const parsed_feed> parse = {}) {
    feed_record r;
    r.key = std::move(key);
    r.folder_title = name;
    r.display_name = std::move(name);
    r.category = std::move(category);
    r.newest_entry_title = "Newest";
    r.next_check_due = epoch_seconds() + 3600;
    if (parse) r.feed = std::move(parse);
    return r;
}

}  // namespace quillet::bench
