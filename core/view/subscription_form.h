// The checks of the add and edit forms: a feed address and an optional login.
#pragma once

#include "core/engine/subscribe.h"

#include <optional>
#include <string>

namespace quillet::view {

struct form_check {
    std::optional<subscription_request> request;  // what to subscribe to, when the form passed
    std::string refusal;                          // why it did not; for the "Error!" box
};

// A password without a user name is dropped; a user name needs a password. The
// password leaves here only in its protected form. A login written in the address is
// taken out of it and used when the login fields are empty.
form_check check_subscription_form(const std::string& address, const std::string& user, const std::string& password);

}  // namespace quillet::view
