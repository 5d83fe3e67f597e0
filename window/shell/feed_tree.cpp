/*
 * Groups the feed records by category and shows them as a tree of three levels: one root, the
 * categories, and the feeds as leaves. fillfeeds drives it: it takes a snapshot of the records,
 * has make_layout sort them into a plain layout, and redraws only if that differs from the cached
 * one. A redraw replaces all the nodes behind the view's items, so a selection is carried across
 * by feed key, not by item. An empty key marks the root or a category, and much of the code tells
 * feeds apart by that alone.
 */
#include "window/shell/feed_tree.h"

#include "core/wxf.h"

#include <algorithm>
#include <map>

namespace quillet {

namespace {
const char* kRootLabel = "Categories.";
}

// ---- layout

namespace wxe {

std::string unavailable_label(const std::string& key) { return "ERROR: Unavailable: " + key; }

// A record that is not okay goes under "error" whatever its type, labelled with its key, and an
// okay one without a type goes under "unknown". Byte order puts capitals first, so "Zoo" stands
// before "art". A category exists only while it has a feed.
tree_layout make_layout(const std::vector<feed_record>& records) {
    std::map<std::string, std::vector<tree_leaf>> by_category;  // byte order of the names
    for (const auto& r : records) {
        if (is_okay(r)) by_category[r.type.value_or("unknown")].push_back({r.show_as, r.key});
        else by_category["error"].push_back({unavailable_label(r.key), r.key});
    }
    tree_layout layout;
    layout.reserve(by_category.size());
    for (auto& [category, leaves] : by_category) {
        // Equal labels keep the table's order.
        std::stable_sort(leaves.begin(), leaves.end(),
                         [](const tree_leaf& a, const tree_leaf& b) { return a.label < b.label; });
        layout.emplace_back(category, std::move(leaves));
    }
    return layout;
}

}  // namespace wxe

// ---- model

feed_tree_model::feed_tree_model() : root_(std::make_unique<node>()) { root_->label = kRootLabel; }

// After the swap `fresh` holds the old tree and frees it on return, so an item obtained before
// this call must not be used afterwards.
void feed_tree_model::rebuild(const tree_layout& layout) {
    auto fresh = std::make_unique<node>();
    fresh->label = kRootLabel;
    for (const auto& [category, leaves] : layout) {
        auto branch = std::make_unique<node>();
        branch->label = wxString::FromUTF8(category);
        // Parents are plain pointers. They stay valid because each node has its own heap
        // allocation, which does not move when a list of children grows.
        branch->parent = fresh.get();
        for (const auto& leaf : leaves) {
            auto n = std::make_unique<node>();
            n->label = wxString::FromUTF8(leaf.label);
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
    // An invalid item tells the view that the node, here the root, stands at the top level.
    return n && n->parent ? feed_tree_model::item(*n->parent) : wxDataViewItem();
}

bool feed_tree_model::IsContainer(const wxDataViewItem& item) const {
    const node* n = of(item);
    // The view's own invisible root arrives as an invalid item and has to count as a container, or
    // nothing would be shown.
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

// The rebuild resets the view, so the branches are opened again from the top down, including any
// the user had closed.
void feed_tree::draw(const tree_layout& layout) {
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

// Labels need not be unique; the first match from the top of the tree wins.
wxDataViewItem feed_tree::find_label(const wxString& label) const {
    for (const auto& branch : model_->root().children)
        for (const auto& leaf : branch->children)
            if (leaf->label == label) return feed_tree_model::item(*leaf);
    return {};
}

void feed_tree::focus_item(const wxDataViewItem& item) {
    SetCurrentItem(item);
    Select(item);
    EnsureVisible(item);
}

std::vector<wxDataViewItem> feed_tree::items() const {
    std::vector<wxDataViewItem> out{root()};
    for (const auto& branch : model_->root().children) {
        out.push_back(feed_tree_model::item(*branch));
        for (const auto& leaf : branch->children) out.push_back(feed_tree_model::item(*leaf));
    }
    return out;
}

// ---- the frame's side

void Mywin::fillfeeds(const wxString& dname) {
    const auto records = g.feeds.snapshot();
    // A leaf is found again by its feed; anything else selected brings the root back.
    const wxDataViewItem selected = feeds->GetSelection();
    const bool remembered = selected.IsOk() || !dname.empty();
    // Copied now, because draw destroys the node that `selected` refers to.
    const std::string selected_key = feed_tree::key_of(selected);

    tree_layout layout = wxe::make_layout(records);
    // An unchanged layout ends the call here, before `dname` is looked up, and leaves the
    // selection alone.
    if (cached_ == layout) return;

    filling_ = true;
    // Clears the flag on every way out, be it the early return below or an exception.
    struct reset {
        bool& flag;
        ~reset() { flag = false; }
    } done{filling_};
    feeds->draw(layout);
    // Stored only after the drawing, so if draw throws, the next call tries again.
    cached_ = std::move(layout);
    if (!remembered) return;
    wxDataViewItem target = !dname.empty() ? feeds->find_label(dname) : feeds->find_feed(selected_key);
    // A `dname` that matches no feed leads to the root, not back to the earlier selection.
    if (!target.IsOk()) target = feeds->root();
    feeds->focus_item(target);
    // Selecting again is a selection change like any other: an unseen feed gets its cue.
    dingdong(feed_tree::key_of(target));
}

// The setting only turns the cue on or off: any value but "none" plays the same sound, and only
// for a feed marked unseen.
void Mywin::dingdong(const std::string& key) {
    if (key.empty()) return;
    const auto record = g.feeds.get(key);
    if (record && record->unseen && g.setting(&settings::feedupdated) != "none") wxe::play_sound("keyover.ogg");
}

void Mywin::activate_feed(const wxDataViewItem& item) {
    if (feed_tree::is_feed(item)) tell_not_available();  // the feed's item view is still to come
}

}  // namespace quillet
