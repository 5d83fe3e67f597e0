#include "ui/widgets/feed_tree.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/shown_text.h"

namespace quillet::ui {

namespace {
const char* kRootLabel = "Categories.";
}

// ---- model

feed_tree_model::feed_tree_model() : root_(std::make_unique<node>()) { root_->label = kRootLabel; }

void feed_tree_model::rebuild(const view::tree_layout& layout) {
    auto fresh = std::make_unique<node>();
    fresh->label = kRootLabel;
    for (const auto& [category, leaves] : layout) {
        auto branch = std::make_unique<node>();
        branch->label = shown_text(category);
        branch->parent = fresh.get();
        for (const auto& leaf : leaves) {
            auto n = std::make_unique<node>();
            n->label = shown_text(leaf.label);
            n->key = leaf.key;
            n->parent = branch.get();
            branch->children.push_back(std::move(n));
        }
        fresh->children.push_back(std::move(branch));
    }
    // The view drops its rows while the old nodes still exist, then reads the new ones.
    std::swap(root_, fresh);
    Cleared();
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
    Expand(root());
}

void feed_tree::draw(const view::tree_layout& layout) {
    model_->rebuild(layout);
    Expand(root());
    for (const auto& branch : model_->root().children) Expand(feed_tree_model::item(*branch));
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
    for (const feed_tree_model::node* n = feed_tree_model::of(item); n; n = n->parent) {
        int index = 0;
        if (n->parent)
            while (n->parent->children[static_cast<std::size_t>(index)].get() != n) ++index;
        path.insert(path.begin(), index);
    }
    platform::set_keyboard_cursor(this, path);
    Select(item);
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
