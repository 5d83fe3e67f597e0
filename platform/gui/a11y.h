// Accessible names that screen readers see on GTK, where wxWindow::SetName alone never
// reaches the accessibility tree.
#pragma once

#include <wx/string.h>

class wxWindow;
class wxDataViewCtrl;

namespace quillet::platform {

// Sets the window's name and the ATK name of the GTK widget that takes the focus.
void set_accessible_name(wxWindow* w, const wxString& name);

// Puts the keyboard cursor, which the arrow keys, Enter and screen readers follow, on
// a row of a one-level list. wxWidgets 3.2 on GTK moves only its own current item.
void set_keyboard_row(wxDataViewCtrl* list, int row);

}  // namespace quillet::platform
