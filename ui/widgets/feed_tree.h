// The feed tree on a native GTK tree: the root "Categories.", one branch per
// category, one leaf per feed. Every leaf keeps the feed_key it stands for. A new
// layout changes only the rows that differ, so GTK measures and draws only those and
// the selection and keyboard cursor stay where they were.
#pragma once

#include "core/view/feed_tree_layout.h"

#include <wx/dataview.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet::ui {

class feed_tree_model : public wxDataViewModel {
public:
    struct node {
        wxString label;
        std::string text;  // the layout's text behind the label
        std::string key;   // empty for the root and the categories
        node* parent = nullptr;
        std::vector<std::unique_ptr<node>> children;
    };

    feed_tree_model();
    // Told of the pinned feed's new row while its old row is still there.
    using move_handler = std::function<void(const node& new_row)>;
    // Brings the items in line with the layout, telling the view of every row removed,
    // added or relabelled; false when nothing differed. The leaf of `pinned_key` keeps its
    // row unless it changes category; then its new row is made, and `moved` told of it,
    // before the old row goes.
    bool update(const view::tree_layout& layout, const std::string& pinned_key, const move_handler& moved);
    const node& root() const { return *root_; }
    static const node* of(const wxDataViewItem& item) { return static_cast<const node*>(item.GetID()); }
    static wxDataViewItem item(const node& n) { return wxDataViewItem(const_cast<node*>(&n)); }

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int col) const override;
    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
    wxDataViewItem GetParent(const wxDataViewItem& item) const override;
    bool IsContainer(const wxDataViewItem& item) const override;
    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;

private:
    // Brings the branch the pinned feed moves to in line first; false when it does not move.
    bool move_pinned_first(const view::tree_layout& layout, const std::string& pinned_key, const move_handler& moved);
    // The branch of that category, added at its place when missing.
    node& branch_for(const std::string& category);
    // False when the branch already showed these leaves.
    bool update_leaves(node& branch, const std::vector<view::tree_leaf>& leaves, const std::string& pinned_key);
    void remove_rows_out_of_place(node& branch, const std::vector<view::tree_leaf>& leaves,
                                  const std::string& pinned_key);
    void add_and_relabel_rows(node& branch, const std::vector<view::tree_leaf>& leaves);
    void remove_child(node& parent, std::size_t index);
    node& insert_child(node& parent, std::size_t index, std::unique_ptr<node> child);

    std::unique_ptr<node> root_;
};

class feed_tree : public wxDataViewCtrl {
public:
    explicit feed_tree(wxWindow* parent);

    // Shows the layout, changing only the rows that differ, and expands every branch when
    // anything changed; false when the tree already showed it. The selected feed's row
    // stays; when the feed changes category, the selection and cursor go to its new row
    // before the old one goes, so GTK never puts them on a neighbour.
    bool draw(const view::tree_layout& layout);
    wxDataViewItem root() const { return feed_tree_model::item(model_->root()); }
    // A leaf stands for a feed; the root and the categories do not.
    static bool is_feed(const wxDataViewItem& item);
    // The feed a leaf stands for; empty for anything else.
    static std::string key_of(const wxDataViewItem& item);
    static wxString label_of(const wxDataViewItem& item);
    // The first leaf, in display order, with that key or label; an invalid item when none.
    wxDataViewItem find_feed(const std::string& key) const;
    wxDataViewItem find_label(const wxString& label) const;
    // The category (a branch) of that name; an invalid item when none.
    wxDataViewItem find_category(const wxString& label) const;
    // Selects the item and puts the tree's cursor on it.
    void focus_item(const wxDataViewItem& item);
    // Every item in display order, the root first.
    std::vector<wxDataViewItem> items() const;
    // After rows changed, wx asks GTK to draw the whole tree again at idle time, which
    // comes after GTK has painted the changed rows. Asked for now, once rows, selection and
    // cursor are settled, the two make one paint. Left to idle time while the row that wx
    // would still scroll to then is gone.
    void paint_changes_once();
    // wx defers the scroll until its idle time; the row is remembered for the above.
    void EnsureVisible(const wxDataViewItem& item, const wxDataViewColumn* column = nullptr) override;

private:
    bool shows(const wxDataViewItem& item) const;

    wxObjectDataPtr<feed_tree_model> model_;
    wxDataViewItem scrolled_to_;  // compared by address only: the row may be gone
};

}  // namespace quillet::ui
