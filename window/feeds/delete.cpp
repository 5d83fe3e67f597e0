// Deleting a feed, with its downloads or keeping them.
#include "core/wxf.h"
#include "platform/gui/a11y.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace fs = std::filesystem;

namespace quillet {

using platform::set_accessible_name;

// Whatever the feed's title made of the folder name, only a real folder directly inside
// the save path is touched, and links are removed, never followed.
bool wxe::remove_feed_files(const fs::path& folder, bool keep_subfolders) {
    std::error_code ec;
    const auto status = fs::symlink_status(folder, ec);
    if (!fs::exists(status)) return keep_subfolders;  // nothing to remove
    if (!fs::is_directory(status)) return false;
    const fs::path base = fs::canonical(g.setting(&settings::savepath), ec);
    if (ec) return false;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || real == base || real.parent_path() != base) return false;
    if (!keep_subfolders) {
        fs::remove_all(real, ec);
        return !ec;
    }
    bool complete = true;
    for (fs::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (fs::is_directory(it->symlink_status(entry_ec))) continue;
        if (!fs::remove(it->path(), entry_ec)) complete = false;
    }
    return complete && !ec;
}

void Mywin::confirmscreen(wxCommandEvent&) {
    if (g.feeds.size() == 0) return;
    const wxDataViewItem item = feeds->GetSelection();
    if (!feed_tree::is_feed(item)) return;
    wxString label = feed_tree::label_of(item);
    label.Replace("&", "&&");  // the feed's name, not a mnemonic
    panel->Hide();
    panel2 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    fpanel = panel2;
    nn = feed_tree::key_of(item);

    screen_row row(panel2);
    const auto button = [&](const wxString& text, command cmd) {
        auto* b = add_button(panel2, text, cmd);
        row.add(b);
        return b;
    };
    button("Delete feed " + label + " and the downloads associated with it.", &Mywin::deletefeed);
    browse2 = button("Delete feed " + label + ", but leave the downloads in place.", &Mywin::deletefeed2);
    browse3 = button("I made a mistake, go back.", &Mywin::enddelete);

    // Plain letters on purpose: this screen has only buttons, which take no text.
    set_screen_keys({{wxACCEL_NORMAL, 'A', call(&Mywin::deletefeed)},
                     {wxACCEL_NORMAL, 'D', call(&Mywin::deletefeed2)},
                     {wxACCEL_NORMAL, 'B', call(&Mywin::enddelete)},
                     {wxACCEL_ALT, 'B', call(&Mywin::enddelete)}});
    showpanel(panel2);
    browse2->SetFocus();
}

namespace {
enum class downloads { removed, kept };

void delete_feed(Mywin& frame, downloads what) {
    const auto record = g.feeds.get(frame.nn);
    if (record) {
        // The record goes first: the feed leaves the tree even when files stay.
        g.feeds.erase(frame.nn);
        const fs::path folder = wxf::feed_folder(*record);
        const bool keep = what == downloads::kept;
        const bool complete = wxe::remove_feed_files(folder, keep);
        std::string text = complete ? "The feed was deleted successfully."
                                    : "The feed was deleted, but some of the content may not have been removed.";
        if (keep)
            text += (complete ? " The downloads folder can be found at " : " the downloads folder can be found at ") +
                    (folder / "downloads").string();
        frame.tell("Success!", wxString::FromUTF8(text));
    }
    wxCommandEvent event;
    frame.enddelete(event);
    frame.fillfeeds();
}
}  // namespace

void Mywin::deletefeed(wxCommandEvent&) {
    if (panel2) delete_feed(*this, downloads::removed);
}

void Mywin::deletefeed2(wxCommandEvent&) {
    if (panel2) delete_feed(*this, downloads::kept);
}

void Mywin::enddelete(wxCommandEvent&) {
    if (panel2) back_to_main(panel2);
}

}  // namespace quillet
