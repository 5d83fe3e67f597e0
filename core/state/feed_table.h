// The feed table: every subscribed feed by key, in the order they were filed.
// Worker threads and the window share it; each call takes the table's own lock
// for its duration only, and walks either copy or visit without blocking.
#pragma once

#include "core/state/feed_record.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet {

class feed_table {
public:
    bool contains(const std::string& key) const;
    std::optional<feed_record> get(const std::string& key) const;
    // Changes the record in place under the lock; false when the key is gone. `change`
    // only sets fields: no disk, network, sound or window work.
    bool update(const std::string& key, const std::function<void(feed_record&)>& change);
    // Files a record under its key: replaces one already filed there in place, else appends.
    void put(feed_record record);
    bool erase(const std::string& key);
    // Files the record under a new key in its old place; false when `from` is gone or
    // `to` is taken.
    bool rekey(const std::string& from, const std::string& to);
    std::vector<feed_record> snapshot() const;
    // Visits every record in order under the lock, without copying; `visit` must not block.
    void for_each(const std::function<void(const feed_record&)>& visit) const;
    // Visits records in order under the lock until `limit` were taken: `take` may change
    // the record it is shown (fields only, as in update) and says whether it took it.
    // Gives how many it took.
    std::size_t take_first(std::size_t limit, const std::function<bool(feed_record&)>& take);
    std::vector<std::string> keys() const;
    std::size_t size() const;
    void clear();

private:
    using filed = std::unordered_map<std::string, feed_record>::value_type;
    mutable std::mutex mu_;
    std::unordered_map<std::string, feed_record> records_;
    // The filed records in order: the map's elements stay where they are until erased,
    // so walks in order need no lookup of each key.
    std::vector<filed*> order_;
};

}  // namespace quillet
