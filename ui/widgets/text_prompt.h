// The one-line text question. The prompt is its caption, the label above the field
// and the field's accessible name at once.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <optional>
#include <string>

namespace quillet::ui {

class text_prompt : public wxDialog {
public:
    text_prompt(wxWindow* parent, const wxString& prompt, const wxString& default_value);
    void SetValue(const wxString& value);
    wxString GetValue() const;

private:
    wxTextCtrl* input_;
};

// The text typed, or nothing when the question was cancelled.
std::optional<std::string> ask_text(wxWindow* parent, const wxString& prompt, const wxString& default_value = {});

}  // namespace quillet::ui
