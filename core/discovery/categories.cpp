/*
 * Reads the category list and keeps a user's ticks on it. Ticks are positions in the list given to
 * category_choice, not ids, and chosen_ids turns them into ids at the end. That list does not
 * change while ticks are held, so stored positions keep their meaning.
 */
#include "core/discovery/categories.h"

#include "core/discovery/answer_json.h"

#include <algorithm>

namespace quillet::discovery {

std::optional<std::vector<directory_category>> read_categories(std::string_view json_text) {
    const auto list = parse_answer(json_text);
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    std::vector<directory_category> out;
    for (const auto& pair : *list) {
        // One malformed pair refuses the whole list, so a partly read list is not shown.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() || !pair[1].is_string())
            return std::nullopt;
        out.push_back({pair[0].get<long long>(), pair[1].get<std::string>()});
    }
    // UTF-8 byte order is character-code order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

std::optional<std::vector<directory_category>> load_categories() {
    const auto text = shipped_file_text(kCategoryFileName);
    if (!text) return std::nullopt;
    return read_categories(*text);
}

category_choice::category_choice(std::vector<directory_category> categories) : categories_(std::move(categories)) {}

// Erasing keeps the order of the rest: after ticks on 3, 1 and 5, a second tick on 1 leaves 3, 5,
// and a third puts 1 last.
bool category_choice::toggle(std::size_t position) {
    if (position >= categories_.size()) return false;
    const auto it = std::find(ticked_.begin(), ticked_.end(), position);
    if (it == ticked_.end()) ticked_.push_back(position);
    else ticked_.erase(it);
    return true;
}

bool category_choice::is_ticked(std::size_t position) const {
    return std::find(ticked_.begin(), ticked_.end(), position) != ticked_.end();
}

std::string category_choice::row(std::size_t position) const {
    if (position >= categories_.size()) return {};
    return (is_ticked(position) ? "Checked: " : "Unchecked: ") + categories_[position].name;
}

std::optional<std::string> category_choice::chosen_ids() const {
    if (ticked_.empty()) return std::nullopt;
    std::string ids;
    for (const std::size_t position : ticked_) {
        if (!ids.empty()) ids += ',';
        // Needs no range check, since toggle admits only positions inside the list.
        ids += std::to_string(categories_[position].id);
    }
    return ids;
}

}  // namespace quillet::discovery
