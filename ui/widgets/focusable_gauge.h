// A gauge that takes the focus like any control, so a screen reader reads the progress
// where the user is. GTK keeps gauges out of the focus chain otherwise.
#pragma once

#include "platform/gui/a11y.h"

#include <wx/gauge.h>

namespace quillet::ui {

class focusable_gauge : public wxGauge {
public:
    // Made in two steps: the panel asks whether a child takes the focus while it is added.
    focusable_gauge(wxWindow* parent, const wxString& name, int range = 100) {
        Create(parent, wxID_ANY, range);
        platform::make_focusable(this);
        platform::set_accessible_name(this, name);
    }
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
    // Changes the value only when it differs, so a screen reader is not told again.
    void show_value(int value) {
        if (GetValue() != value) SetValue(value);
    }
};

}  // namespace quillet::ui
