/*
 * Puts up the message and question boxes, making the accessibility call ahead of each one.
 */
#include "ui/widgets/message_box.h"

#include "core/state/error_log.h"
#include "platform/gui/a11y.h"

#include <wx/msgdlg.h>

namespace quillet::ui {

void show_message(wxWindow* parent, const wxString& caption, const wxString& text) {
    platform::name_message_boxes_by_caption();
    // If showing the box throws, its text goes to the error log instead, and the caller carries
    // on.
    try {
        wxMessageBox(text, caption, wxOK | wxICON_INFORMATION, parent);
    } catch (...) {
        error_log::record("ERROR", text.utf8_string());
    }
}

bool ask_yes_no(wxWindow* parent, const wxString& caption, const wxString& text) {
    platform::name_message_boxes_by_caption();
    // Any answer but Yes counts as no.
    return wxMessageBox(text, caption, wxYES_NO | wxICON_INFORMATION, parent) == wxYES;
}

}  // namespace quillet::ui
