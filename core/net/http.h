// One HTTP(S) request over libcurl, with the safety rules every caller needs:
// only http and https (also for redirects), a connect time-out and a stall limit,
// credentials as basic-auth options (never in an address, never in an error), and
// every redirect hop recorded. Safe to call from any thread; each call has its own handle.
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
    std::vector<std::pair<std::string, std::string>> headers;
    // Basic auth. When user is empty, a user name and password written in the url
    // are used instead; the url itself is always sent without them.
    std::string user;
    std::string password;
    std::string user_agent;
    bool follow_redirects = true;
    long max_redirects = 30;
    std::string post_form;  // urlencoded body of a POST
    // "" = offer and decode every encoding libcurl knows; nullopt = ask for the
    // identity and hand the bytes over as they come. An "Accept-Encoding" entry in
    // headers is dropped: this field decides, so bodies are never left encoded.
    std::optional<std::string> accept_encoding = "";
    long connect_timeout_s = 20;
    long low_speed_time_s = 60;  // abort when under 1 byte/s for that long; 0 = never
    long total_timeout_s = 0;    // 0 = none; covers all redirect hops together
    std::size_t max_body_bytes = 0;  // 0 = no cap; more (after decoding) is an error
    std::optional<std::string> range;  // libcurl form: "100-" or "0-99"
    // When set, the body is handed over in pieces here instead of being kept in
    // response::body; return false to stop the transfer.
    std::function<bool(std::string_view chunk)> on_chunk;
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

    // The transfer finished and an answer came; the caller still judges the status.
    bool ok() const { return error.empty() && status != 0; }
    // Value of the first header of that (lower-case) name, or empty.
    std::string header(std::string_view lower_name) const;
};

response perform(const request& req);

// True when url starts with "http://" or "https://" (any case).
bool is_http_url(std::string_view url);

// The url without "user:password@"; other text is kept as it is.
std::string strip_userinfo(std::string_view url);

}  // namespace quillet::net
