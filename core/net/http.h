// One HTTP(S) request over libcurl, with the safety rules every caller needs:
// only http and https (also for redirects), a connect time-out and a slow-transfer
// limit, a size cap on every body (redirect bodies too), credentials as basic-auth
// options sent only to their own origin (never in an address, never in an error), and
// every redirect hop recorded. Safe to call from any thread; each thread reuses its own
// handle, and all share open connections, DNS answers and TLS sessions.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::net {

struct request {
    std::string url;
    std::string method = "GET";  // GET, HEAD or POST
    // Sent on every hop, except "If-None-Match" and "If-Modified-Since": they ask about
    // the url's own answer, so redirect hops go without them. A 304 is a final answer.
    std::vector<std::pair<std::string, std::string>> headers;
    // Basic auth. When both are empty, a user name and password written in the url
    // are used instead; the url itself is always sent without them.
    std::string user;
    std::string password;
    // An address whose origin (scheme, host, port) alone may receive the credentials;
    // empty = the url's own origin. When the url's origin is another one, no request
    // of the transfer carries them, and redirects never carry them off that origin.
    std::string credentials_for;
    std::string user_agent;
    bool follow_redirects = true;
    long max_redirects = 30;
    std::string post_form;  // urlencoded body of a POST
    // "" = offer and decode every encoding libcurl knows; nullopt = ask for the
    // identity and hand the bytes over as they come. An "Accept-Encoding" entry in
    // headers is dropped: this field decides, so bodies are never left encoded.
    std::optional<std::string> accept_encoding = "";
    long connect_timeout_s = 20;
    // Abort when slower than low_speed_bytes_per_s for low_speed_time_s; 0 s = never.
    long low_speed_time_s = 60;
    long low_speed_bytes_per_s = 1;
    long total_timeout_s = 0;  // 0 = none; covers all redirect hops together
    // 0 = no cap; more (after decoding) in any body, a redirect's included, is an error.
    std::size_t max_body_bytes = 0;
    // 0 = no cap; a compressed body that decodes to more than this many bytes for each
    // byte received (past its first MiB) is an error, so a small answer cannot unpack
    // into a huge one.
    std::size_t max_expansion = 0;
    std::optional<std::string> range;  // libcurl form: "100-" or "0-99"
    // How much libcurl takes from the connection at a time; 0 = its own choice. Large
    // bodies come faster in larger pieces.
    long receive_buffer_bytes = 0;
    // When set, the body is handed over in pieces here instead of being kept in
    // response::body; return false to stop the transfer.
    std::function<bool(std::string_view chunk)> on_chunk;
    // Called once with the status and headers (names lower-case) of the final answer,
    // before any of its body; return false to stop the transfer there.
    std::function<bool(int status, const std::vector<std::pair<std::string, std::string>>& headers)> on_headers;
    std::function<bool()> should_abort;  // polled during the transfer; true stops it
};

struct redirect_hop {
    int status;
    std::string location;  // absolute, without user info
};

struct response {
    int status = 0;         // final HTTP status; 0 when no answer came
    std::string final_url;  // without user info
    std::vector<redirect_hop> redirects;  // hops followed, in order
    std::string body;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;  // final answer, names lower-case
    std::optional<long long> content_length;
    std::string error;  // empty on success, else a sentence without credentials
    bool too_large = false;  // the error is a body over max_body_bytes or max_expansion

    // The transfer finished and an answer came; the caller still judges the status.
    bool ok() const { return error.empty() && status != 0; }
    // Value of the first header of that (lower-case) name, or empty.
    std::string header(std::string_view lower_name) const;
};

response perform(const request& req);

struct credentials {
    std::string user;
    std::string password;
};

// The user name and password written in an http or https address, decoded, read the
// way perform reads them; nothing when it has none or is no address perform takes.
std::optional<credentials> credentials_in(std::string_view url);

}  // namespace quillet::net
