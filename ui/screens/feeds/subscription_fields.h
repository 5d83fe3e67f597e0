// The address, user name and password fields that the add and edit screens share,
// each after its label, with Enter in any of them saving.
#pragma once

#include "core/view/subscription_form.h"

#include <wx/textctrl.h>

#include <functional>
#include <string>

namespace quillet::ui {

class screen_row;

class subscription_fields {
public:
    subscription_fields(wxWindow* panel, screen_row& row, std::function<void()> save);

    wxTextCtrl& address() { return *address_; }
    wxTextCtrl& user() { return *user_; }
    wxTextCtrl& password() { return *password_; }

    void fill(const std::string& address, const std::string& user, const std::string& password);
    // What the fields hold, checked; the password only in its protected form.
    view::form_check check() const;

private:
    wxTextCtrl* address_;
    wxTextCtrl* user_;
    wxTextCtrl* password_;
};

}  // namespace quillet::ui
