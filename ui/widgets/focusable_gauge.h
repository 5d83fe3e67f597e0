// A gauge that takes the keyboard focus like any control, so a screen reader reads the
// progress where the user is. GTK keeps gauges out of the focus chain otherwise.
#pragma once

#include <wx/gauge.h>

namespace quillet::ui {

class focusable_gauge : public wxGauge {
public:
    // Made in two steps: the panel asks whether a child takes the focus while it is added.
    focusable_gauge(wxWindow* parent, const wxString& name, int range = 100);
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
    // Changes the value only when it differs, so a screen reader is not told again.
    void show_value(int value);
};

}  // namespace quillet::ui
