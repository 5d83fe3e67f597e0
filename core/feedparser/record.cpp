#include "record.h"

#include <iterator>

namespace quillet::feedparser::detail {

ordered_json& record::operator[](std::string_view key) {
    if (ordered_json* field = find(key)) return *field;
    auto& [name, value] = fields_.emplace_back(std::string(key), nullptr);
    if (!index_.empty()) {
        index_.emplace(name, &value);
    } else if (fields_.size() > searched_in_order) {
        for (auto& [n, v] : fields_) index_.emplace(n, &v);
    }
    return value;
}

const ordered_json* record::find(std::string_view key) const {
    if (index_.empty()) {
        for (const auto& [name, value] : fields_)
            if (name == key) return &value;
        return nullptr;
    }
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : it->second;
}

ordered_json record::take() {
    index_.clear();
    // Built from the whole range at once: adding the fields one by one would search for each.
    ordered_json::object_t object(std::make_move_iterator(fields_.begin()), std::make_move_iterator(fields_.end()));
    fields_.clear();
    return ordered_json(std::move(object));
}

}  // namespace quillet::feedparser::detail
