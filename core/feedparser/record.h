// The fields of one channel, entry or entry source while the reader fills them.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quillet::feedparser::detail {

// Keeps the fields in the order they were first set, as ordered_json does. A record of
// a few fields is searched in order; one that grows large (a hostile entry may carry tens
// of thousands of differently named elements) gets a hash index.
class record {
public:
    record() = default;
    record(const record&) = delete;  // the index points into fields_
    record& operator=(const record&) = delete;

    // The field, added as null when absent. References stay valid while fields are added.
    ordered_json& operator[](std::string_view key);
    const ordered_json* find(std::string_view key) const;
    ordered_json* find(std::string_view key) { return const_cast<ordered_json*>(std::as_const(*this).find(key)); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // All fields as one JSON object; the record is empty afterwards and may be filled again.
    ordered_json take();

private:
    // A deque never moves its elements. Its first size_ hold the fields; the rest are left
    // from earlier records, to be filled again without allocating (one record serves every entry).
    std::deque<std::pair<std::string, ordered_json>> fields_;
    std::size_t size_ = 0;
    auto filled_end() { return fields_.begin() + static_cast<std::ptrdiff_t>(size_); }
    auto filled_end() const { return fields_.begin() + static_cast<std::ptrdiff_t>(size_); }
    // Each field by its name (a view of the name in fields_), once the record has more
    // fields than are searched in order.
    std::unordered_map<std::string_view, ordered_json*> index_;
    static constexpr std::size_t searched_in_order = 32;
};

}  // namespace quillet::feedparser::detail
