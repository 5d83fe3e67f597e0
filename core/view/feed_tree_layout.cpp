/*
 * Builds the feed tree in two passes. The table is first read into a map keyed by category, which
 * yields the categories sorted, and each group is then ordered by label and moved into the layout.
 */
#include "core/view/feed_tree_layout.h"

#include <algorithm>
#include <map>

namespace quillet::view {

std::string unavailable_label(const std::string& key) { return "ERROR: Unavailable: " + key; }

tree_layout make_tree_layout(const feed_table& feeds) {
    static const std::string unknown = "unknown", error = "error";
    std::map<std::string, std::vector<tree_leaf>> by_category;  // byte order of the names
    feeds.for_each([&](const feed_record& r) {
        // A record without a parse ignores its own category.
        if (r.feed) by_category[r.category ? *r.category : unknown].push_back({r.display_name, r.key});
        else by_category[error].push_back({unavailable_label(r.key), r.key});
    });
    tree_layout layout;
    layout.reserve(by_category.size());
    for (auto& [category, leaves] : by_category) {
        // Plain byte comparison: "Zebra" comes before "apple".
        std::stable_sort(leaves.begin(), leaves.end(),
                         [](const tree_leaf& a, const tree_leaf& b) { return a.label < b.label; });
        layout.emplace_back(category, std::move(leaves));
    }
    return layout;
}

}  // namespace quillet::view
