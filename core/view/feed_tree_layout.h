// What the feed tree shows: categories in name order, each with its feeds.
#pragma once

#include "core/state/feed_record.h"
#include "core/state/feed_table.h"

#include <string>
#include <utility>
#include <vector>

namespace quillet::view {

// One feed of the tree: the label shown and the feed it stands for.
struct tree_leaf {
    std::string label;
    std::string key;
    bool operator==(const tree_leaf&) const = default;
};
// The categories in byte order, each with its feeds in label order (equal labels in
// the table's order).
using tree_layout = std::vector<std::pair<std::string, std::vector<tree_leaf>>>;

// Read from the table in place: its records are not copied.
tree_layout make_tree_layout(const feed_table& feeds);
// The label of a feed whose record holds no parse: filed under "error".
std::string unavailable_label(const std::string& key);

}  // namespace quillet::view
