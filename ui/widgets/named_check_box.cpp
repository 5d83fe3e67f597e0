/*
 * Builds a check box and passes its label on as its accessible name.
 */
#include "ui/widgets/named_check_box.h"

#include "platform/gui/a11y.h"

namespace quillet::ui {

named_check_box::named_check_box(wxWindow* parent, const wxString& label) : wxCheckBox(parent, wxID_ANY, label) {
    platform::set_accessible_name(this, GetLabel());
}

}  // namespace quillet::ui
