/*
 * Runs a modal file dialog and turns its answer into an optional path.
 */
#include "ui/screens/builder/builder_session.h"

#include <wx/filedlg.h>

namespace quillet::ui {

std::optional<std::filesystem::path> ask_for_file(wxWindow* parent, const wxString& message, const wxString& wildcard,
                                                  const std::filesystem::path& folder) {
    wxFileDialog dialog(parent, message, wxString::FromUTF8(folder.string()), "", wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // A cancelled dialog and an empty path count alike as no choice.
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return std::nullopt;
    return std::filesystem::path(dialog.GetPath().utf8_string());
}

}  // namespace quillet::ui
