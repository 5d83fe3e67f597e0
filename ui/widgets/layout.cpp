#include "ui/widgets/layout.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/message_box.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

namespace quillet::ui {

screen_row::screen_row(wxWindow* panel, int orientation) : row_(new wxBoxSizer(orientation)) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row_, 1, wxEXPAND);
    panel->SetSizer(box);
}

namespace {
bool keeps_natural_size(wxWindow* control) {
    return dynamic_cast<wxButton*>(control) || dynamic_cast<wxStaticText*>(control) ||
           dynamic_cast<wxCheckBox*>(control) || dynamic_cast<wxGauge*>(control);
}

// One line high, however long: single-line fields and the like.
bool one_line(wxWindow* control) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(control)) return !text->IsMultiLine();
    return dynamic_cast<wxChoice*>(control) || dynamic_cast<wxSpinCtrl*>(control);
}
}  // namespace

void screen_row::add(wxWindow* control, int stretch) {
    const bool across = row_->GetOrientation() == wxHORIZONTAL;
    if (keeps_natural_size(control)) row_->Add(control, 0, wxALIGN_CENTER | wxALL, 5);
    else if (one_line(control)) row_->Add(control, across ? stretch : 0, (across ? int(wxALIGN_CENTER_VERTICAL) : int(wxEXPAND)) | wxALL, 5);
    else row_->Add(control, stretch, wxEXPAND | wxALL, 5);
}

void run_guarded(wxWindow* parent, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        show_message(parent, "Error!", wxString::FromUTF8(e.what()));
    } catch (...) {
        show_message(parent, "Error!", "Something went wrong.");
    }
}

wxButton* make_button(wxWindow* parent, const wxString& label, std::function<void()> action) {
    auto* button = new wxButton(parent, wxID_ANY, label);
    platform::set_accessible_name(button, button->GetLabelText());
    button->Bind(wxEVT_BUTTON, [parent, action = std::move(action)](wxCommandEvent&) { run_guarded(parent, action); });
    return button;
}

}  // namespace quillet::ui
