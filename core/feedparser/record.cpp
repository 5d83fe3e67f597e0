/*
 * Collects fields in insertion order and hands them over as one JSON object. Lookups scan the
 * filled slots until their number exceeds searched_in_order, then use index_. take() empties the
 * record but keeps its slots for refilling.
 */
#include "record.h"

#include <iterator>

namespace quillet::feedparser::detail {

ordered_json& record::operator[](std::string_view key) {
    if (ordered_json* field = find(key)) return *field;
    if (size_ == fields_.size()) fields_.emplace_back();
    auto& [name, value] = fields_[size_++];
    name.assign(key);
    // A slot reused after take() still holds a moved-from value.
    value = nullptr;
    if (!index_.empty()) {
        // Once index_ has entries, find() looks nowhere else, so a field left out would be added
        // twice.
        index_.emplace(name, &value);
    } else if (size_ > searched_in_order) {
        for (auto it = fields_.begin(); it != filled_end(); ++it) index_.emplace(it->first, &it->second);
    }
    return value;
}

const ordered_json* record::find(std::string_view key) const {
    if (index_.empty()) {
        for (auto it = fields_.begin(); it != filled_end(); ++it)
            if (it->first == key) return &it->second;
        return nullptr;
    }
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : it->second;
}

ordered_json record::take() {
    // Also sends find() back to scanning.
    index_.clear();
    // Built from the whole range at once: adding the fields one by one would search for each.
    ordered_json::object_t object(std::make_move_iterator(fields_.begin()), std::make_move_iterator(filled_end()));
    size_ = 0;
    return ordered_json(std::move(object));
}

}  // namespace quillet::feedparser::detail
