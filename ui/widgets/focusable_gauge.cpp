/*
 * Sets up the gauge's focus, height and spoken name, and drops repeated values.
 */
#include "ui/widgets/focusable_gauge.h"

#include "platform/gui/a11y.h"

#include <wx/button.h>

namespace quillet::ui {

focusable_gauge::focusable_gauge(wxWindow* parent, const wxString& name, int range) {
    // Inside the base constructor the focus overrides would not be in force yet.
    Create(parent, wxID_ANY, range);
    platform::make_focusable(this);
    platform::set_bar_height(this, wxButton::GetDefaultSize(parent).y);  // as high as the controls beside it
    platform::set_accessible_name(this, name);
}

void focusable_gauge::show_value(int value) {
    if (GetValue() != value) SetValue(value);
}

}  // namespace quillet::ui
