// The fields of one channel, entry or entry source while the reader fills them.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quillet::feedparser::detail {

// Keeps the fields in the order they were first set, as ordered_json does, but finds
// them by hashing: ordered_json compares with every key on each lookup, and a hostile
// entry may carry tens of thousands of differently named elements.
class record {
public:
    record() = default;
    record(const record&) = delete;  // the index points into fields_
    record& operator=(const record&) = delete;

    // The field, added as null when absent. References stay valid while fields are added.
    ordered_json& operator[](std::string_view key);
    ordered_json* find(std::string_view key);
    bool contains(std::string_view key) const { return index_.contains(key); }
    // All fields as one JSON object; the record is empty afterwards.
    ordered_json take();

private:
    std::deque<std::pair<std::string, ordered_json>> fields_;  // a deque never moves its elements
    std::unordered_map<std::string_view, ordered_json*> index_;  // keys are views of the names in fields_
};

}  // namespace quillet::feedparser::detail
