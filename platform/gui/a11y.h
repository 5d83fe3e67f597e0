// Accessible names that screen readers see on GTK, where wxWindow::SetName alone never
// reaches the accessibility tree.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace quillet::platform {

// Sets the window's name and the ATK name of the GTK widget that takes the focus.
void set_accessible_name(wxWindow* w, const wxString& name);

// Lets a control that GTK keeps out of the focus chain (a gauge) take the focus, so
// that a screen reader announces it with its value.
void make_focusable(wxWindow* w);

}  // namespace quillet::platform
