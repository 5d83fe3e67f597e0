// The program's message boxes: a caption, a text, the information icon, and OK or
// Yes and No. Every box goes through here.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace quillet::ui {

void show_message(wxWindow* parent, const wxString& caption, const wxString& text);
bool ask_yes_no(wxWindow* parent, const wxString& caption, const wxString& text);

}  // namespace quillet::ui
