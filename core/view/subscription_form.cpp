/*
 * Checks the address first, then the login, and builds a request only when both pass. Each result
 * holds either a request or a refusal.
 */
#include "core/view/subscription_form.h"

#include "core/engine/feed_address.h"
#include "core/store/passwords.h"

namespace quillet::view {

form_check check_subscription_form(const std::string& address, const std::string& user, const std::string& password) {
    const checked_address checked = check_feed_address(address);
    if (!checked.refusal.empty()) return {std::nullopt, checked.refusal};
    std::pair<std::string, std::string> login{user, password};
    // A user name typed without a password is not completed from the address; it goes on to the
    // refusal below.
    if (user.empty() && password.empty() && checked.written_login) login = *checked.written_login;
    if (!login.first.empty() && login.second.empty())
        return {std::nullopt, "If a username is entered, a password must be too."};
    subscription_request request;
    request.address = checked.address;
    if (!login.first.empty()) request.login = feed_login{login.first, protect_password(login.second)};
    return {std::move(request), {}};
}

}  // namespace quillet::view
