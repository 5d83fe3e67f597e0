/*
 * Shows the downloaded files as a tree of three levels: a model owns the nodes, and a control
 * displays them and moves the cursor. An item carries nothing but the address of its node, so it
 * is good only while that node lives. The model changes its nodes first and then notifies the
 * view, and it frees removed nodes only after that notification. The control expands rows and sets
 * the cursor last, since both work on the nodes as they then stand.
 */
#include "ui/screens/downloads/downloads_tree.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/shown_text.h"

#include <algorithm>

namespace quillet::ui {

namespace {
const char* kRootLabel = "Feeds.";

std::unique_ptr<downloads_tree_model::node> make_node(std::string label, std::string folder, bool is_file,
                                                      downloads_tree_model::node* parent) {
    auto n = std::make_unique<downloads_tree_model::node>();
    n->label = std::move(label);
    n->folder = std::move(folder);
    n->is_file = is_file;
    n->parent = parent;
    return n;
}

// The node must have a parent, so callers keep the root out. Siblings are matched by address, not
// by label.
int index_in_parent(const downloads_tree_model::node& n) {
    const auto& siblings = n.parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == &n; });
    return static_cast<int>(it - siblings.begin());
}
}  // namespace

// ---- model

downloads_tree_model::downloads_tree_model() : root_(make_node(kRootLabel, {}, false, nullptr)) {}

void downloads_tree_model::rebuild(const std::vector<downloads::download_folder>& folders) {
    auto fresh = make_node(kRootLabel, {}, false, nullptr);
    for (const auto& folder : folders) {
        // The parent link points at the new root node itself. The swap below exchanges only the
        // owning pointers, so the links stay right.
        auto branch = make_node(folder.name, folder.name, false, fresh.get());
        for (const auto& entry : folder.entries)
            branch->children.push_back(make_node(entry, folder.name, true, branch.get()));
        fresh->children.push_back(std::move(branch));
    }
    // The view drops its rows while the old nodes still exist, then reads the new ones.
    std::swap(root_, fresh);
    // `fresh` owns the old nodes by now and frees them on return, so this call has to come before
    // the end of the function.
    Cleared();
}

// The node keeps its address and its place among its siblings, so items that point at it stay good
// and nothing is sorted again.
void downloads_tree_model::rename(node& leaf, const std::string& name) {
    leaf.label = name;
    ItemChanged(item(leaf));
}

// Answers the item that moves into the gap, or the one before it when the last was taken. In a
// branch of A, B and C, removing B (index 1) answers C; removing C (index 2, two left) answers B
// through min(2, 1). When a whole branch goes, the answer is a neighbouring branch, not a file.
wxDataViewItem downloads_tree_model::remove(node& leaf) {
    node* removed = &leaf;
    // A branch left without files goes too.
    if (removed->parent->children.size() == 1 && removed->parent != root_.get()) removed = removed->parent;
    node* parent = removed->parent;
    const auto index = static_cast<std::size_t>(index_in_parent(*removed));
    const wxDataViewItem gone = item(*removed);
    auto kept = std::move(parent->children[index]);  // alive until the view has let go of it
    parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(index));
    ItemDeleted(item(*parent), gone);
    // Only the root can be empty here, because a branch goes together with its last file.
    if (parent->children.empty()) return item(*parent);
    return item(*parent->children[std::min(index, parent->children.size() - 1)]);
}

void downloads_tree_model::GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int) const {
    value = shown_file_text(of(item)->label);
}

// An invalid item stands for the control's own hidden root, which is the parent of "Feeds.".
wxDataViewItem downloads_tree_model::GetParent(const wxDataViewItem& item) const {
    const node* n = of(item);
    return n && n->parent ? downloads_tree_model::item(*n->parent) : wxDataViewItem();
}

bool downloads_tree_model::IsContainer(const wxDataViewItem& item) const {
    const node* n = of(item);
    return !n || !n->is_file;
}

unsigned int downloads_tree_model::GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const {
    // The hidden root has one child, the visible root node.
    if (!item.IsOk()) {
        children.Add(downloads_tree_model::item(*root_));
        return 1;
    }
    for (const auto& child : of(item)->children) children.Add(downloads_tree_model::item(*child));
    return static_cast<unsigned int>(of(item)->children.size());
}

// ---- control

downloads_tree::downloads_tree(wxWindow* parent)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(320, 320), wxDV_SINGLE | wxDV_NO_HEADER),
      model_(new downloads_tree_model) {
    // The control takes its own reference to the model, while model_ keeps the one the model was
    // created with.
    AssociateModel(model_.get());
    AppendTextColumn("downloads.", 0);
    platform::fit_rows_to_width(this);
    platform::set_accessible_name(this, "downloads.");
}

// The rebuild replaces every node, so items taken before this call must not be used after it.
void downloads_tree::fill(const std::vector<downloads::download_folder>& folders) {
    model_->rebuild(folders);
    expand_all();
    focus_item(root());
}

void downloads_tree::expand_all() {
    Expand(root());
    for (const auto& branch : model_->root().children) Expand(downloads_tree_model::item(*branch));
}

// Rename and remove both pass through this check, so they do nothing for the root, a branch or an
// invalid item.
const downloads_tree_model::node* downloads_tree::file_of(const wxDataViewItem& item) {
    const auto* n = item.IsOk() ? downloads_tree_model::of(item) : nullptr;
    return n && n->is_file ? n : nullptr;
}

void downloads_tree::rename(const wxDataViewItem& leaf, const std::string& name) {
    if (file_of(leaf)) model_->rename(*downloads_tree_model::of(leaf), name);
}

void downloads_tree::remove(const wxDataViewItem& leaf) {
    if (file_of(leaf)) focus_item(model_->remove(*downloads_tree_model::of(leaf)));
}

void downloads_tree::focus_item(const wxDataViewItem& item) {
    if (!item.IsOk()) return;
    // The path of indices from the root down, as GTK numbers the rows.
    std::vector<int> path;
    // Walks upwards and puts each index in front. The third file of the second branch gives 0, 1,
    // 2, where the leading 0 is the root, which has no siblings to be counted among.
    for (const auto* n = downloads_tree_model::of(item); n; n = n->parent)
        path.insert(path.begin(), n->parent ? index_in_parent(*n) : 0);
    platform::set_keyboard_cursor(this, path);
    Select(item);
    EnsureVisible(item);
}

std::vector<wxDataViewItem> downloads_tree::items() const {
    std::vector<wxDataViewItem> out{root()};
    for (const auto& branch : model_->root().children) {
        out.push_back(downloads_tree_model::item(*branch));
        for (const auto& leaf : branch->children) out.push_back(downloads_tree_model::item(*leaf));
    }
    return out;
}

}  // namespace quillet::ui
