/*
 * Asks for one line of text in a modal dialog. The constructor lays out label, field and buttons
 * and leaves the sizing to fit_to_display. ask_text keeps the dialog on the stack, runs it and
 * reads the field before the dialog goes out of scope.
 */
#include "ui/widgets/text_prompt.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/layout.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace quillet::ui {

text_prompt::text_prompt(wxWindow* parent, const wxString& prompt, const wxString& default_value)
    : wxDialog(parent, wxID_ANY, prompt, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, prompt), 0, wxALL, 5);
    input_ = new wxTextCtrl(this, wxID_ANY, default_value, wxDefaultPosition, wxSize(400, -1));
    platform::set_accessible_name(input_, prompt);
    box->Add(input_, 1, wxEXPAND | wxALL, 5);
    box->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    fit_to_display(this, box);
    // The field takes the focus so that typing can begin at once.
    input_->SetFocus();
}

void text_prompt::SetValue(const wxString& value) { input_->SetValue(value); }

wxString text_prompt::GetValue() const { return input_->GetValue(); }

std::optional<std::string> ask_text(wxWindow* parent, const wxString& prompt, const wxString& default_value) {
    text_prompt question(parent, prompt, default_value);
    // Cancelling gives nullopt, while OK on an empty field gives an empty string, so callers can
    // tell the two apart.
    if (question.ShowModal() != wxID_OK) return std::nullopt;
    return question.GetValue().utf8_string();
}

}  // namespace quillet::ui
