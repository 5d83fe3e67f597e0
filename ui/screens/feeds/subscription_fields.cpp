/*
 * Builds three labelled text boxes into a row, fills them from stored values and reads them back
 * as one checked form. One helper makes all three, so they behave alike and each carries its own
 * copy of the save callback for Enter. Text is UTF-8 outside the boxes and wxString inside,
 * converted both ways here.
 */
#include "ui/screens/feeds/subscription_fields.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

namespace quillet::ui {

namespace {
wxTextCtrl* labelled_field(wxWindow* panel, screen_row& row, const char* label, long style,
                           const std::function<void()>& save) {
    row.add(new wxStaticText(panel, wxID_ANY, label), 0);
    // Without wxTE_PROCESS_ENTER the control sends no wxEVT_TEXT_ENTER and the handler below would
    // never run.
    auto* field = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), style | wxTE_PROCESS_ENTER);
    platform::set_accessible_name(field, label);
    field->Bind(wxEVT_TEXT_ENTER, [panel, save](wxCommandEvent&) { run_guarded(panel, save); });
    row.add(field);
    return field;
}
}  // namespace

subscription_fields::subscription_fields(wxWindow* panel, screen_row& row, std::function<void()> save)
    : address_(labelled_field(panel, row, "Feed URL.", 0, save)),
      user_(labelled_field(panel, row, "Feed username (optional)", 0, save)),
      password_(labelled_field(panel, row, "Feed password (optional)", wxTE_PASSWORD, save)) {}

void subscription_fields::fill(const std::string& address, const std::string& user, const std::string& password) {
    // ChangeValue, unlike SetValue, sends no text event, so filling the form does not pass for
    // typing.
    address_->ChangeValue(wxString::FromUTF8(address));
    user_->ChangeValue(wxString::FromUTF8(user));
    password_->ChangeValue(wxString::FromUTF8(password));
}

view::form_check subscription_fields::check() const {
    return view::check_subscription_form(address_->GetValue().utf8_string(), user_->GetValue().utf8_string(),
                                         password_->GetValue().utf8_string());
}

}  // namespace quillet::ui
