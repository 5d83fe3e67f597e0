/*
 * Checks a feedback report, packs it into an address and sends that as a request. The whole report
 * travels in the query string, so feedback_address encodes each field before send_feedback gets
 * the finished address. maker_site gives the base; it has to be tested for "" first, since
 * feedback_address joins whatever it is given.
 */
#include "core/settings/feedback.h"

#include "core/net/http.h"
#include "core/settings/services.h"

namespace quillet {

bool passes_address_check(std::string_view email) {
    return email.find('@') != std::string_view::npos && email.find('.') != 0;
}

std::optional<std::string> feedback_refusal(const feedback_report& report) {
    if (report.name.empty() || report.email.empty() || report.text.empty()) return "all fields are required.";
    if (!passes_address_check(report.email)) return "Please enter a valid email address.";
    return std::nullopt;
}

std::string encode_query_value(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        // char may be signed; the cast keeps bytes from 0x80 up positive, so that the shift below
        // gives a valid table index.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // The high half comes first: "&" is 0x26 and becomes "%26".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string maker_site() {
    std::string base = service_base(service::maker);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::optional<std::string> maker_home_page() {
    const std::string site = maker_site();
    if (site.empty()) return std::nullopt;
    return site + "/";
}

std::string feedback_address(const std::string& site, const feedback_report& report, const std::string& version) {
    return site + "/files/sendreport.php?name=" + encode_query_value(report.name) +
           "&email=" + encode_query_value(report.email) + "&text=" + encode_query_value(report.text) +
           "&product=" + encode_query_value("Quillet RSS Version " + version);
}

feedback_outcome send_feedback(const std::string& address, const std::stop_token& stop, const feedback_limits& limits) {
    net::request req;
    req.url = address;
    req.connect_timeout_s = limits.connect_timeout_s;
    req.total_timeout_s = limits.total_timeout_s;
    req.on_chunk = [](std::string_view) { return true; };  // the answer's body is not read
    // The lambda keeps its own copy of the token, so a stop asked for during the transfer is seen.
    req.should_abort = [stop] { return stop.stop_requested(); };
    const net::response answer = net::perform(req);
    if (!answer.ok()) return {false, "No answer came from the server. " + answer.error};
    // An answer that arrived can still be an error page: 204 counts as delivered, 404 does not.
    if (answer.status < 200 || answer.status > 299)
        return {false, "The server answered with status " + std::to_string(answer.status) + "."};
    return {true, {}};
}

}  // namespace quillet
