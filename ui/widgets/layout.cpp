#include "ui/widgets/layout.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/message_box.h"

namespace quillet::ui {

screen_row::screen_row(wxWindow* panel) : row_(new wxBoxSizer(wxHORIZONTAL)) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row_, 0);
    panel->SetSizer(box);
}

void screen_row::add(wxWindow* control, int stretch) { row_->Add(control, stretch, wxEXPAND | wxALIGN_LEFT | wxALL, 5); }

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
