// The downloads manager: every downloaded file by feed folder on a tree, F2 to rename
// the file selected, Delete to delete it, "Clear all." to delete every download and
// "Close." (or Escape) to go back.
#pragma once

#include "core/downloads/download_clearing.h"
#include "ui/screen_stack.h"

#include <wx/button.h>

#include <memory>

namespace quillet::ui {

class downloads_tree;
class main_frame;

class downloads_screen : public screen {
public:
    explicit downloads_screen(main_frame& frame);

    void go_back() override;
    wxWindow* first_focus() override;

    downloads_tree& tree() { return *tree_; }
    wxButton& clear_button() { return *clear_; }

    // Lists what lies on disk now.
    void refill();
    void rename_selected();
    void delete_selected();
    void clear_all();

    // Deletes one download, here and on a worker for "Clear all.". Tests replace it.
    downloads::download_clearing::deleter delete_file = downloads::delete_download;

private:
    void on_tree_key(wxKeyEvent& event);
    // The selected item, after telling the user when there is none.
    bool has_selection();

    main_frame& frame_;
    downloads_tree* tree_;
    wxButton* clear_;
};

}  // namespace quillet::ui
