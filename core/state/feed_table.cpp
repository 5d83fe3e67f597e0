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

bool feed_table::update(const std::string& key, const std::function<void(feed_record&)>& change) {
    std::lock_guard lock(mu_);
    const auto it = records_.find(key);
    if (it == records_.end()) return false;
    change(it->second);
    return true;
}

void feed_table::put(feed_record record) {
    std::lock_guard lock(mu_);
    const std::string key = record.key;
    if (!records_.count(key)) order_.push_back(key);
    records_[key] = std::move(record);
}

bool feed_table::erase(const std::string& key) {
    std::lock_guard lock(mu_);
    if (!records_.erase(key)) return false;
    order_.erase(std::find(order_.begin(), order_.end(), key));
    return true;
}

bool feed_table::rekey(const std::string& from, const std::string& to) {
    std::lock_guard lock(mu_);
    const auto it = records_.find(from);
    if (it == records_.end() || records_.count(to)) return false;
    feed_record moved = std::move(it->second);
    records_.erase(it);
    moved.key = to;
    records_.emplace(to, std::move(moved));
    *std::find(order_.begin(), order_.end(), from) = to;
    return true;
}

std::vector<feed_record> feed_table::snapshot() const {
    std::lock_guard lock(mu_);
    std::vector<feed_record> out;
    out.reserve(order_.size());
    for (const auto& key : order_) out.push_back(records_.at(key));
    return out;
}

void feed_table::for_each(const std::function<void(const feed_record&)>& visit) const {
    std::lock_guard lock(mu_);
    for (const auto& key : order_) visit(records_.at(key));
}

std::size_t feed_table::take_first(std::size_t limit, const std::function<bool(feed_record&)>& take) {
    std::lock_guard lock(mu_);
    std::size_t taken = 0;
    for (auto it = order_.begin(); it != order_.end() && taken < limit; ++it)
        if (take(records_.at(*it))) ++taken;
    return taken;
}

std::vector<std::string> feed_table::keys() const {
    std::lock_guard lock(mu_);
    return order_;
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
