// A check box that screen readers announce by its label.
#pragma once

#include <wx/checkbox.h>

namespace quillet::ui {

class named_check_box : public wxCheckBox {
public:
    named_check_box(wxWindow* parent, const wxString& label);
};

}  // namespace quillet::ui
