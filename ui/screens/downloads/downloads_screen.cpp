/*
 * Lists the downloaded files in a tree and lets the user rename, delete or clear them. refill()
 * reads the tree's content from disk, while renaming and deleting one file change the disk first
 * and then just the affected row. Clearing everything is handed to a deletion_screen, which calls
 * refill() when it is done.
 */
#include "ui/screens/downloads/downloads_screen.h"

#include "core/downloads/download_files.h"
#include "core/state/app_state.h"
#include "core/store/store_error.h"
#include "platform/gui/a11y.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/screens/downloads/archive_session.h"
#include "ui/screens/downloads/deletion_screen.h"
#include "ui/screens/downloads/downloads_tree.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/message_box.h"

#include <wx/stattext.h>

namespace quillet::ui {

downloads_screen::downloads_screen(main_frame& frame) : screen(&frame), frame_(frame) {
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::view_downloads));
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "downloads."), 0);
    tree_ = new downloads_tree(p);
    row.add(tree_);
    tree_->Bind(wxEVT_KEY_DOWN, &downloads_screen::on_tree_key, this);
    clear_ = make_button(p, "Clear all.", [this] { clear_all(); });
    row.add(clear_);
    row.add(make_button(p, "Close.", [this] { go_back(); }));
    // Comes after the tree is made, since it fills it.
    refill();
}

void downloads_screen::go_back() { frame_.screens().close(*this); }

wxWindow* downloads_screen::first_focus() { return tree_; }

// Rereads the save folder. If that fails, the user is told and the tree is filled with an empty
// list, so no outdated rows remain.
void downloads_screen::refill() {
    std::vector<downloads::download_folder> found;
    try {
        found = downloads::list_downloads(frame_.state().save_path());
    } catch (const store_error& e) {
        frame_.tell("Error.", wxString::FromUTF8(e.what()));
    }
    tree_->fill(found);
}

void downloads_screen::on_tree_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // Keys other than F2 and Delete are passed on, so the tree can still be navigated.
    if (code != WXK_F2 && code != WXK_DELETE) return event.Skip();
    frame_.guarded([&] {
        if (code == WXK_F2) rename_selected();
        else delete_selected();
    });
}

bool downloads_screen::has_selection() {
    if (tree_->GetSelection().IsOk()) return true;
    frame_.tell("Error.", "Select a download first.");
    return false;
}

void downloads_screen::rename_selected() {
    if (!has_selection()) return;
    const wxDataViewItem item = tree_->GetSelection();
    const auto* file = downloads_tree::file_of(item);
    const wxString failed = "I was unable to rename the file, which is very bad!";
    // file_of() gives null for a row that is not a file, such as a folder.
    if (!file) return frame_.tell("Error.", failed + " Only a file can be renamed.");
    // Copied before the question is asked, so the names do not depend on the tree's own data while
    // the dialog is open.
    const std::string folder = file->folder, old_name = file->label;
    const auto answer = frame_.ask("Please enter the new name for this file.", wxString::FromUTF8(old_name));
    if (!answer) return;  // cancelled: nothing changes
    // rename_download() returns a reason when it fails; the row then keeps its old name, which is
    // still the name on disk.
    if (const auto why = downloads::rename_download(frame_.state().save_path(), folder, old_name, *answer))
        return frame_.tell("Error.", failed + " " + wxString::FromUTF8(*why));
    tree_->rename(item, *answer);
}

void downloads_screen::delete_selected() {
    if (!has_selection()) return;
    const wxDataViewItem item = tree_->GetSelection();
    const auto* file = downloads_tree::file_of(item);
    if (!file) return;  // a folder's files are deleted one by one, or all with "Clear all."
    if (!ask_yes_no(&frame_, "Confirmation.", "Are you sure you want to delete this file?")) return;
    // The row is removed only after the file is gone; when deletion fails it stays, so the user
    // can try again.
    if (!delete_file(downloads::download_path(frame_.state().save_path(), file->folder, file->label)))
        return frame_.tell("Aw, sad times!", "I couldn't delete the file.");
    tree_->remove(item);
}

void downloads_screen::clear_all() {
    // The archive download writes into these folders and would count its episodes as done.
    if (frame_.archive().running())
        return frame_.tell("Error.",
                           "A whole-archive download is running. Abort it or let it finish before deleting all "
                           "your downloads.");
    if (!ask_yes_no(&frame_, "Confirmation.", "Are you sure you want to delete all your downloads?")) return;
    const auto save_path = frame_.state().save_path();
    // The files are listed afresh from disk and not taken from the tree, so downloads that arrived
    // since the last refill() are deleted too.
    frame_.screens().open<deletion_screen>(frame_, *this,
                                           downloads::download_paths(save_path, downloads::list_downloads(save_path)));
}

}  // namespace quillet::ui
