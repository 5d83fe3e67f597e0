// The dialog that announces a new version with its change notes: "Update now.",
// "Skip." and a button that opens the maker's newsletter page and leaves it open.
#pragma once

#include "core/updater/update_check.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

namespace quillet::ui {

class update_dialog : public wxDialog {
public:
    update_dialog(wxWindow* parent, const std::string& running_version, const updater::update_offer& offer,
                  std::function<void()> open_newsletter);

    wxTextCtrl& notes() { return *notes_; }
    // What ShowModal answered, as the check understands it: only "Update now." updates.
    static updater::update_answer answer_of(int modal_result);

private:
    wxTextCtrl* notes_;
};

// The title and accessible name: "A New version is available. You are running version ...".
wxString update_announcement(const std::string& running_version, const std::string& new_version);

// Shows the dialog modally and answers what the user chose; the close box and Escape skip.
updater::update_answer ask_about_update(wxWindow* parent, const std::string& running_version,
                                        const updater::update_offer& offer, std::function<void()> open_newsletter);

}  // namespace quillet::ui
