/*
 * Turns a layout of categories and feeds into a tree of nodes and tells the view which rows were
 * inserted, removed or relabelled. feed_tree::draw() passes the selected feed's key to
 * feed_tree_model::update(), which first handles that feed changing category, then walks branches
 * and layout side by side. Within a branch, rows out of the new order go before missing ones are
 * added. A wxDataViewItem holds the bare address of a node, so nodes stay at one heap address and
 * are freed only after the view is told.
 */
#include "ui/widgets/feed_tree.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/shown_text.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quillet::ui {

namespace {

const char* kRootLabel = "Categories.";

using node = feed_tree_model::node;

// The node points at its parent but is not yet among the parent's children; insert_child() puts it
// there. The raw text is kept beside the label because later layouts are compared with it.
std::unique_ptr<node> make_node(const std::string& text, const std::string& key, node* parent) {
    auto n = std::make_unique<node>();
    n->label = shown_text(text);
    n->text = text;
    n->key = key;
    n->parent = parent;
    return n;
}

// Marks a longest subsequence of `order` that rises: the rows that can stay where they
// are while the others are taken out and put in again at their new places.
std::vector<bool> longest_rising_subsequence(const std::vector<std::size_t>& order) {
    std::vector<std::size_t> ends;  // ends[n]: where the lowest-ending rising run of length n+1 ends
    // before[i] is the row ahead of i in its run; order.size() stands for none and ends the walk
    // back.
    std::vector<std::size_t> before(order.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Finds the first run whose end is not below this value. An equal value replaces that end
        // instead of lengthening the run, so the rise is strict.
        const auto at = std::lower_bound(ends.begin(), ends.end(), order[i],
                                         [&](std::size_t end, std::size_t value) { return order[end] < value; });
        if (at != ends.begin()) before[i] = *(at - 1);
        if (at == ends.end()) ends.push_back(i);
        else *at = i;
    }
    std::vector<bool> kept(order.size(), false);
    // Walks back from the end of the longest run. For the order 2, 0, 1, ends finishes as rows 1
    // and 2, so those two are kept and row 0 moves.
    for (std::size_t i = ends.empty() ? order.size() : ends.back(); i < order.size(); i = before[i]) kept[i] = true;
    return kept;
}

// The same through the pinned row (the selected one), which then never has to move: the
// longest rising runs before and after it, of rows that fit on their side of it.
std::vector<bool> rows_that_stay(const std::vector<std::size_t>& order, std::optional<std::size_t> pinned) {
    if (!pinned) return longest_rising_subsequence(order);
    const std::size_t pin = order[*pinned];
    std::vector<bool> kept(order.size(), false);
    kept[*pinned] = true;
    const auto keep_run = [&](std::size_t from, std::size_t to, auto fits) {
        std::vector<std::size_t> rows, values;
        for (std::size_t i = from; i < to; ++i)
            if (fits(order[i])) {
                rows.push_back(i);
                values.push_back(order[i]);
            }
        const std::vector<bool> run = longest_rising_subsequence(values);
        for (std::size_t i = 0; i < rows.size(); ++i) kept[rows[i]] = run[i];
    };
    keep_run(0, *pinned, [&](std::size_t value) { return value < pin; });
    // With the order 3, 1, 0, 2 and row 1 pinned, its value 1 rules out 3 before it and 0 after
    // it, so rows 1 and 3 stay.
    keep_run(*pinned + 1, order.size(), [&](std::size_t value) { return value > pin; });
    return kept;
}

}  // namespace

// ---- model

feed_tree_model::feed_tree_model() : root_(make_node(kRootLabel, {}, nullptr)) {}

bool feed_tree_model::update(const view::tree_layout& layout, const std::string& pinned_key,
                             const move_handler& moved) {
    // Must come first: the walk below may remove the pinned feed's old row, and the selection has
    // to have left it by then.
    bool changed = move_pinned_first(layout, pinned_key, moved);
    auto& branches = root_->children;
    std::size_t at = 0;
    for (const auto& [category, leaves] : layout) {
        // Both lists are in byte order, so a category before this one is gone.
        while (at < branches.size() && branches[at]->text < category) {
            remove_child(*root_, at);
            changed = true;
        }
        if (at < branches.size() && branches[at]->text == category) {
            // The call stands left of the || so that it runs even when changed is already true.
            changed = update_leaves(*branches[at], leaves, pinned_key) || changed;
        } else {
            // The view learns of the branch first, then of each leaf, so that it knows
            // the branch has children and can open it.
            node& branch = insert_child(*root_, at, make_node(category, {}, root_.get()));
            for (std::size_t i = 0; i < leaves.size(); ++i)
                insert_child(branch, i, make_node(leaves[i].label, leaves[i].key, &branch));
            changed = true;
        }
        ++at;
    }
    while (at < branches.size()) {
        remove_child(*root_, at);
        changed = true;
    }
    return changed;
}

bool feed_tree_model::move_pinned_first(const view::tree_layout& layout, const std::string& pinned_key,
                                         const move_handler& moved) {
    if (pinned_key.empty()) return false;
    const node* old_row = nullptr;
    for (const auto& branch : root_->children)
        for (const auto& leaf : branch->children)
            if (leaf->key == pinned_key) old_row = leaf.get();
    if (!old_row) return false;
    for (const auto& [category, leaves] : layout) {
        const auto found = std::find_if(leaves.begin(), leaves.end(),
                                        [&](const view::tree_leaf& leaf) { return leaf.key == pinned_key; });
        if (found == leaves.end()) continue;
        if (category == old_row->parent->text) return false;
        node& branch = branch_for(category);
        // Bringing the whole branch in line makes its child indices equal those in leaves, which
        // the next line counts on.
        update_leaves(branch, leaves, pinned_key);
        moved(*branch.children[static_cast<std::size_t>(found - leaves.begin())]);
        return true;
    }
    return false;  // the feed is gone
}

feed_tree_model::node& feed_tree_model::branch_for(const std::string& category) {
    auto& branches = root_->children;
    // The search needs branches sorted by text; stale ones still present do not upset that order,
    // and a new one goes in at its sorted place.
    const auto at = std::lower_bound(branches.begin(), branches.end(), category,
                                     [](const std::unique_ptr<node>& b, const std::string& c) { return b->text < c; });
    if (at != branches.end() && (*at)->text == category) return **at;
    return insert_child(*root_, static_cast<std::size_t>(at - branches.begin()), make_node(category, {}, root_.get()));
}

bool feed_tree_model::update_leaves(node& branch, const std::vector<view::tree_leaf>& leaves,
                                    const std::string& pinned_key) {
    const auto shows = [](const std::unique_ptr<node>& child, const view::tree_leaf& leaf) {
        return child->key == leaf.key && child->text == leaf.label;
    };
    // Lengths are compared too, so a leaf added or dropped at the end counts as a difference. The
    // label is left out because it is made from text.
    if (std::equal(branch.children.begin(), branch.children.end(), leaves.begin(), leaves.end(), shows)) return false;
    remove_rows_out_of_place(branch, leaves, pinned_key);
    add_and_relabel_rows(branch, leaves);
    return true;
}

void feed_tree_model::remove_rows_out_of_place(node& branch, const std::vector<view::tree_leaf>& leaves,
                                               const std::string& pinned_key) {
    auto& children = branch.children;
    std::unordered_map<std::string_view, std::size_t> place;  // feed key -> row in the new order
    place.reserve(leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) place.emplace(leaves[i].key, i);

    // Rows whose feed left the category go, and so do those out of the new order.
    std::vector<std::size_t> staying, new_rows;
    std::optional<std::size_t> pinned;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (const auto found = place.find(children[i]->key); found != place.end()) {
            // The index counts the staying rows, not all children, because rows_that_stay() sees
            // only new_rows.
            if (children[i]->key == pinned_key) pinned = staying.size();
            staying.push_back(i);
            new_rows.push_back(found->second);
        }
    std::vector<bool> keep(children.size(), false);
    // With rows a, b, c and the new order c, a, b, new_rows is 1, 2, 0: a and b stay and c is put
    // in again. With c pinned, c stays and a and b are put in again.
    const std::vector<bool> in_order = rows_that_stay(new_rows, pinned);
    for (std::size_t i = 0; i < staying.size(); ++i) keep[staying[i]] = in_order[i];
    // From the end, so that a removal does not shift the rows still to be judged by keep.
    for (std::size_t i = children.size(); i-- > 0;)
        if (!keep[i]) remove_child(branch, i);
}

void feed_tree_model::add_and_relabel_rows(node& branch, const std::vector<view::tree_leaf>& leaves) {
    // The rows left are in the new order: the ones between them are added.
    auto& children = branch.children;
    // At each step the children before i already match the leaves, so a different key at i means
    // this leaf is missing. After the last step both have the same length.
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (i == children.size() || children[i]->key != leaves[i].key) {
            insert_child(branch, i, make_node(leaves[i].label, leaves[i].key, &branch));
        } else if (children[i]->text != leaves[i].label) {
            children[i]->text = leaves[i].label;
            children[i]->label = shown_text(leaves[i].label);
            ItemChanged(item(*children[i]));
        }
    }
}

void feed_tree_model::remove_child(node& parent, std::size_t index) {
    // Freed only once the view has let go of it.
    const std::unique_ptr<node> gone = std::move(parent.children[index]);
    // The node leaves the list before the view is told, because the view may ask the model for its
    // children in answer. A removed branch takes its leaves along under the one notice.
    parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(index));
    ItemDeleted(item(parent), item(*gone));
}

feed_tree_model::node& feed_tree_model::insert_child(node& parent, std::size_t index, std::unique_ptr<node> child) {
    // Taken before the move empties child. The node itself does not move when the vector grows, so
    // items and parent pointers to it stay valid.
    node& added = *child;
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    ItemAdded(item(parent), item(added));
    return added;
}

void feed_tree_model::GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int) const {
    value = of(item)->label;
}

wxDataViewItem feed_tree_model::GetParent(const wxDataViewItem& item) const {
    const node* n = of(item);
    return n && n->parent ? feed_tree_model::item(*n->parent) : wxDataViewItem();
}

bool feed_tree_model::IsContainer(const wxDataViewItem& item) const {
    const node* n = of(item);
    return !n || n->key.empty();
}

unsigned int feed_tree_model::GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const {
    // The invalid item is the view's own unseen top; the root is its one child, an ordinary
    // visible row.
    if (!item.IsOk()) {
        children.Add(feed_tree_model::item(*root_));
        return 1;
    }
    for (const auto& child : of(item)->children) children.Add(feed_tree_model::item(*child));
    return static_cast<unsigned int>(of(item)->children.size());
}

// ---- control

feed_tree::feed_tree(wxWindow* parent)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(260, 320), wxDV_SINGLE | wxDV_NO_HEADER),
      model_(new feed_tree_model) {
    AssociateModel(model_.get());
    AppendTextColumn("Feeds.", 0);
    platform::fit_rows_to_width(this);
    Expand(root());
}

bool feed_tree::draw(const view::tree_layout& layout) {
    // Runs in the middle of update(), with the old row still present. The branch may be newly made
    // and closed, so it is opened before the cursor goes to the row in it.
    const auto moved = [this](const feed_tree_model::node& new_row) {
        Expand(feed_tree_model::item(*new_row.parent));
        focus_item(feed_tree_model::item(new_row));
    };
    // With the root, a category or nothing selected, the key is empty and no row is pinned.
    if (!model_->update(layout, key_of(GetSelection()), moved)) return false;
    Expand(root());
    for (const auto& branch : model_->root().children) Expand(feed_tree_model::item(*branch));
    return true;
}

void feed_tree::paint_changes_once() {
    if (!scrolled_to_.IsOk() || shows(scrolled_to_)) OnInternalIdle();
}

void feed_tree::EnsureVisible(const wxDataViewItem& item, const wxDataViewColumn* column) {
    scrolled_to_ = item;
    wxDataViewCtrl::EnsureVisible(item, column);
}

bool feed_tree::shows(const wxDataViewItem& item) const {
    const auto all = items();
    // Compares addresses with the live items and never looks into item, whose node may be freed.
    return std::find(all.begin(), all.end(), item) != all.end();
}

bool feed_tree::is_feed(const wxDataViewItem& item) {
    return item.IsOk() && !feed_tree_model::of(item)->key.empty();
}

std::string feed_tree::key_of(const wxDataViewItem& item) {
    return item.IsOk() ? feed_tree_model::of(item)->key : std::string();
}

wxString feed_tree::label_of(const wxDataViewItem& item) {
    return item.IsOk() ? feed_tree_model::of(item)->label : wxString();
}

wxDataViewItem feed_tree::find_feed(const std::string& key) const {
    for (const auto& branch : model_->root().children)
        for (const auto& leaf : branch->children)
            if (leaf->key == key) return feed_tree_model::item(*leaf);
    return {};
}

wxDataViewItem feed_tree::find_label(const wxString& label) const {
    for (const auto& branch : model_->root().children)
        for (const auto& leaf : branch->children)
            if (leaf->label == label) return feed_tree_model::item(*leaf);
    return {};
}

void feed_tree::focus_item(const wxDataViewItem& item) {
    if (!item.IsOk()) return;
    // The path of indices from the root down, as GTK numbers the rows.
    std::vector<int> path;
    // For the second feed of the first category the steps give 1, then 0, then 0 for the root,
    // each put in front: {0, 0, 1}.
    for (const feed_tree_model::node* n = feed_tree_model::of(item); n; n = n->parent) {
        int index = 0;
        if (n->parent)
            while (n->parent->children[static_cast<std::size_t>(index)].get() != n) ++index;
        path.insert(path.begin(), index);
    }
    platform::set_keyboard_cursor(this, path);
    Select(item);
    // Goes through the override, so the row is noted in scrolled_to_ for paint_changes_once().
    EnsureVisible(item);
}

wxDataViewItem feed_tree::find_category(const wxString& label) const {
    for (const auto& branch : model_->root().children)
        if (branch->label == label) return feed_tree_model::item(*branch);
    return {};
}

std::vector<wxDataViewItem> feed_tree::items() const {
    std::vector<wxDataViewItem> out{root()};
    for (const auto& branch : model_->root().children) {
        out.push_back(feed_tree_model::item(*branch));
        for (const auto& leaf : branch->children) out.push_back(feed_tree_model::item(*leaf));
    }
    return out;
}

}  // namespace quillet::ui
