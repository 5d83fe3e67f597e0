// The podcast directory's categories, as "cats.dat" ships them, and the choice of
// some of them for a category search.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::discovery {

inline constexpr const char* kCategoryFileName = "cats.dat";

struct directory_category {
    long long id;
    std::string name;
};

// A JSON list of [id, name] pairs, sorted by name for showing (by character codes, so
// upper-case letters come first; pairs with one name keep their file order). Nothing
// when the text is anything else or holds no pair.
std::optional<std::vector<directory_category>> read_categories(std::string_view json_text);
// The shipped file, read anew; nothing when it is missing, unreadable or not a list.
std::optional<std::vector<directory_category>> load_categories();

// The categories a user ticks, in the order ticked; a second tick takes one back.
class category_choice {
public:
    explicit category_choice(std::vector<directory_category> categories);

    const std::vector<directory_category>& categories() const { return categories_; }
    // Ticks or unticks the category at this position; false when there is none.
    bool toggle(std::size_t position);
    bool is_ticked(std::size_t position) const;
    // "Checked: " or "Unchecked: " and the name.
    std::string row(std::size_t position) const;
    // The ids of the ticked categories joined by ",", in the order ticked; nothing
    // when none is ticked.
    std::optional<std::string> chosen_ids() const;

private:
    std::vector<directory_category> categories_;
    std::vector<std::size_t> ticked_;
};

}  // namespace quillet::discovery
