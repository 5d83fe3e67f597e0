// The report sent to the maker's server from the feedback screen, and the maker's
// pages. A build without a maker's site sends and opens nothing.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quillet {

struct feedback_report {
    std::string name;
    std::string email;
    std::string text;
};

// "all fields are required." when a field is empty (blanks are text), "Please enter a
// valid email address." when the address fails the check; nothing when it can go.
std::optional<std::string> feedback_refusal(const feedback_report& report);
// Holds an "@", and its first "." (if any) is not its first character.
bool passes_address_check(std::string_view email);

// UTF-8 bytes as a URL query value: letters, digits and "-._~" stay, every other
// byte becomes %XX, so "&", "=", "#", "+", blanks and line breaks arrive as text.
std::string encode_query_value(std::string_view value);

// The maker's server as this build knows it, without a trailing "/"; "" when it has none.
std::string maker_site();
// The maker's home page; nothing when this build has no maker's site.
std::optional<std::string> maker_home_page();

// The report's address under the maker's server: "/files/sendreport.php" with the
// query keys name, email, text and product ("Quillet RSS Version " + version).
std::string feedback_address(const std::string& site, const feedback_report& report, const std::string& version);

struct feedback_limits {
    long connect_timeout_s = 10;
    long total_timeout_s = 30;
};

struct feedback_outcome {
    bool delivered = false;
    std::string problem;  // why not, in sentences for the user
};

// Sends the report and waits for the answer (off the window thread): delivered only
// when the server answered 2xx. Its body is not read.
feedback_outcome send_feedback(const std::string& address, const std::stop_token& stop = {},
                               const feedback_limits& limits = {});

}  // namespace quillet
