// The downloads on a native GTK tree: the root "Feeds.", a branch per feed folder and
// a leaf per downloaded file. Each item keeps the folder and file it stands for.
#pragma once

#include "core/downloads/download_files.h"

#include <wx/dataview.h>

#include <memory>
#include <string>
#include <vector>

namespace quillet::ui {

class downloads_tree_model : public wxDataViewModel {
public:
    struct node {
        std::string label;
        std::string folder;  // empty for the root
        bool is_file = false;
        node* parent = nullptr;
        std::vector<std::unique_ptr<node>> children;
    };

    downloads_tree_model();
    void rebuild(const std::vector<downloads::download_folder>& folders);
    const node& root() const { return *root_; }
    static node* of(const wxDataViewItem& item) { return static_cast<node*>(item.GetID()); }
    static wxDataViewItem item(const node& n) { return wxDataViewItem(const_cast<node*>(&n)); }
    void rename(node& leaf, const std::string& name);
    // Takes the leaf away, and its branch with it when that is left empty; answers the
    // item that stands nearest to where it was.
    wxDataViewItem remove(node& leaf);

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int col) const override;
    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
    wxDataViewItem GetParent(const wxDataViewItem& item) const override;
    bool IsContainer(const wxDataViewItem& item) const override;
    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;

private:
    std::unique_ptr<node> root_;
};

class downloads_tree : public wxDataViewCtrl {
public:
    explicit downloads_tree(wxWindow* parent);

    // Shows these folders in place of every item, all expanded, the root selected.
    void fill(const std::vector<downloads::download_folder>& folders);
    wxDataViewItem root() const { return downloads_tree_model::item(model_->root()); }
    // The file a leaf stands for; null for the root and the branches.
    static const downloads_tree_model::node* file_of(const wxDataViewItem& item);
    void rename(const wxDataViewItem& leaf, const std::string& name);
    void remove(const wxDataViewItem& leaf);
    void focus_item(const wxDataViewItem& item);
    // Every item in display order, the root first.
    std::vector<wxDataViewItem> items() const;

private:
    void expand_all();

    wxObjectDataPtr<downloads_tree_model> model_;
};

}  // namespace quillet::ui
