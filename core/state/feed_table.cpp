/*
 * Keeps feed records findable by key and in the order they were added. The map owns the records
 * and order_ points at its elements, so both must change together under mu_. Readers get copies;
 * callbacks run with the mutex held and work on the records themselves.
 */
#include "core/state/feed_table.h"

#include <algorithm>

namespace quillet {

bool feed_table::contains(const std::string& key) const {
    std::lock_guard lock(mu_);
    return records_.count(key) > 0;
}

std::optional<feed_record> feed_table::get(const std::string& key) const {
    std::lock_guard lock(mu_);
    const auto it = records_.find(key);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

// The callback must leave the record's key alone, since the map would still file it under the old
// one; rekey is the way to change it.
bool feed_table::update(const std::string& key, const std::function<void(feed_record&)>& change) {
    std::lock_guard lock(mu_);
    const auto it = records_.find(key);
    if (it == records_.end()) return false;
    change(it->second);
    return true;
}

void feed_table::put(feed_record record) {
    std::lock_guard lock(mu_);
    // A new key first gets an empty record, which the next line fills. A known key is replaced in
    // place and keeps its position.
    const auto [it, added] = records_.try_emplace(record.key);
    it->second = std::move(record);
    if (added) order_.push_back(&*it);
}

bool feed_table::erase(const std::string& key) {
    std::lock_guard lock(mu_);
    const auto it = records_.find(key);
    if (it == records_.end()) return false;
    // The pointer goes first, while the element it is compared with still exists.
    order_.erase(std::find(order_.begin(), order_.end(), &*it));
    records_.erase(it);
    return true;
}

// Keeps the feed's position: with a, b, c, changing b to d gives a, d, c. A key already in use is
// refused, and so is changing a key to itself.
bool feed_table::rekey(const std::string& from, const std::string& to) {
    std::lock_guard lock(mu_);
    const auto it = records_.find(from);
    if (it == records_.end() || records_.count(to)) return false;
    feed_record moved = std::move(it->second);
    const auto place = std::find(order_.begin(), order_.end(), &*it);
    records_.erase(it);
    moved.key = to;
    *place = &*records_.emplace(to, std::move(moved)).first;
    return true;
}

std::vector<feed_record> feed_table::snapshot() const {
    std::lock_guard lock(mu_);
    std::vector<feed_record> out;
    out.reserve(order_.size());
    for (const filed* f : order_) out.push_back(f->second);
    return out;
}

void feed_table::for_each(const std::function<void(const feed_record&)>& visit) const {
    std::lock_guard lock(mu_);
    for (const filed* f : order_) visit(f->second);
}

// Records that take turns down do not count towards limit, so the walk goes on past them until
// enough are taken or the table ends.
std::size_t feed_table::take_first(std::size_t limit, const std::function<bool(feed_record&)>& take) {
    std::lock_guard lock(mu_);
    std::size_t taken = 0;
    for (auto it = order_.begin(); it != order_.end() && taken < limit; ++it)
        if (take((*it)->second)) ++taken;
    return taken;
}

std::vector<std::string> feed_table::keys() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    out.reserve(order_.size());
    for (const filed* f : order_) out.push_back(f->first);
    return out;
}

std::size_t feed_table::size() const {
    std::lock_guard lock(mu_);
    return order_.size();
}

void feed_table::clear() {
    std::lock_guard lock(mu_);
    order_.clear();
    records_.clear();
}

}  // namespace quillet
