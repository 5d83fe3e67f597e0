#include "core/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

namespace quillet::net {

namespace {

using easy_ptr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using slist_ptr = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using url_ptr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

// One part of an address as libcurl's own parser sees it; empty when absent.
std::string url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(u, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return out;
}

// Scheme, host and port: credentials go only where the first request went.
struct origin {
    std::string scheme, host, port;
    bool operator==(const origin&) const = default;
};

struct target {
    std::string url;  // without user info
    origin where;
    std::string user, password;  // as written in the address, decoded
};

std::optional<target> parse_target(std::string_view raw, std::string& error) {
    if (!is_http_url(raw)) {
        error = "Only http and https addresses can be fetched.";
        return std::nullopt;
    }
    url_ptr u(curl_url(), &curl_url_cleanup);
    const std::string text(raw);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        error = "The address is not valid.";
        return std::nullopt;
    }
    target t;
    t.user = url_part(u.get(), CURLUPART_USER, CURLU_URLDECODE);
    t.password = url_part(u.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    t.url = strip_userinfo(raw);
    // Check the cleaned address the way libcurl will read it, so nothing that
    // libcurl takes for user info can slip through to the wire or to final_url.
    const std::string clean = t.url;
    if (curl_url_set(u.get(), CURLUPART_URL, clean.c_str(), 0) != CURLUE_OK ||
        !url_part(u.get(), CURLUPART_USER).empty() || !url_part(u.get(), CURLUPART_PASSWORD).empty()) {
        error = "The address is not valid.";
        return std::nullopt;
    }
    t.where = {lower(url_part(u.get(), CURLUPART_SCHEME)), lower(url_part(u.get(), CURLUPART_HOST)),
               url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    return t;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// What one transfer (one hop) collects through libcurl's callbacks.
struct transfer {
    const request& req;
    CURL* handle;
    std::vector<std::pair<std::string, std::string>> headers;  // of the latest header block
    std::string body;
    std::size_t received = 0;
    bool too_large = false;
    bool stopped = false;


    // A redirect we follow, judged from its headers so that it is known while its
    // body arrives (libcurl resolves the address only at the end).
    bool is_passing_redirect() const {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return req.follow_redirects && is_redirect_status(status) &&
               std::any_of(headers.begin(), headers.end(), [](const auto& h) { return h.first == "location"; });
    }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        t.headers.clear();  // a new answer (after 1xx, a proxy CONNECT, ...)
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        t.headers.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<transfer*>(user);
    const std::size_t n = size * count;
    if (t.is_passing_redirect()) return n;  // its body is nobody's business
    t.received += n;
    if (t.req.max_body_bytes != 0 && t.received > t.req.max_body_bytes) {
        t.too_large = true;
        return 0;
    }
    if (t.req.on_chunk) {
        if (!t.req.on_chunk(std::string_view(data, n))) {
            t.stopped = true;
            return 0;
        }
    } else {
        t.body.append(data, n);
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<transfer*>(user);
    if (t.req.should_abort && t.req.should_abort()) {
        t.stopped = true;
        return 1;
    }
    return 0;
}

std::string too_large_message(std::size_t cap) {
    return "The answer is too large (over " + std::to_string(cap) + " bytes).";
}

std::string failure_message(const transfer& t, CURLcode code, const char* detail) {
    if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) return too_large_message(t.req.max_body_bytes);
    if (t.stopped) return "The transfer was stopped.";
    return sentence(detail && *detail ? detail : curl_easy_strerror(code));
}

struct hop_setup {
    std::string url;
    std::string method;
    bool send_credentials;
    long timeout_ms;  // 0 = none
};

bool is_supported_method(std::string_view m) { return m == "GET" || m == "HEAD" || m == "POST"; }

void configure(CURL* h, const request& req, const hop_setup& hop, const target& first, curl_slist* headers,
               transfer& t, char* error_buffer) {
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, hop by hop
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, req.connect_timeout_s);
    if (req.low_speed_time_s > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, req.low_speed_time_s);
    }
    if (hop.timeout_ms > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, hop.timeout_ms);
    if (req.max_body_bytes != 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.max_body_bytes));
    if (req.accept_encoding) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, req.accept_encoding->c_str());
    if (!req.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, req.user_agent.c_str());
    if (req.range) curl_easy_setopt(h, CURLOPT_RANGE, req.range->c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (hop.send_credentials) {
        const bool from_request = !req.user.empty();
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(h, CURLOPT_USERNAME, (from_request ? req.user : first.user).c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, (from_request ? req.password : first.password).c_str());
    }
    if (hop.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (hop.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.post_form.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.post_form.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    if (req.should_abort) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    }
}

// The method of the next hop: 303 turns anything but HEAD into GET, and a POST
// redirected by 301/302 becomes a GET, as browsers do; 307/308 keep it.
std::string next_method(const std::string& method, long status) {
    if (method == "HEAD") return method;
    if (status == 303 || (method == "POST" && (status == 301 || status == 302))) return "GET";
    return method;
}

slist_ptr build_headers(const request& req, std::string& error) {
    slist_ptr list(nullptr, &curl_slist_free_all);
    for (const auto& [name, value] : req.headers) {
        if (lower(name) == "accept-encoding") continue;
        if (name.empty() || has_line_break(name) || has_line_break(value)) {
            error = "A request header is not valid.";
            return list;
        }
        const std::string line = name + ": " + value;
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (!grown) {
            error = "Out of memory while building the request.";
            return list;
        }
        list.release();
        list.reset(grown);
    }
    return list;
}

long remaining_ms(const request& req, std::chrono::steady_clock::time_point start) {
    if (req.total_timeout_s <= 0) return 0;
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return std::max<long>(1, req.total_timeout_s * 1000 - static_cast<long>(used.count()));
}

void take_final_answer(CURL* h, transfer& t, response& res) {
    char* type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
    if (type) res.content_type = type;
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) res.content_length = length;
    res.body = std::move(t.body);
}

// Records the redirect hop and parses its address; nothing, with res.error set,
// when it may not be followed.
std::optional<target> take_redirect(CURL* h, long max_redirects, response& res) {
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!location) {
        res.error = "A redirect went to an address that is not valid.";
        return std::nullopt;
    }
    res.redirects.push_back({res.status, strip_userinfo(location)});
    if (!is_http_url(location)) {
        res.error = "A redirect to an address that is not http or https was refused.";
        return std::nullopt;
    }
    if (static_cast<long>(res.redirects.size()) > max_redirects) {
        res.error = "Too many redirects (more than " + std::to_string(max_redirects) + ").";
        return std::nullopt;
    }
    std::string error;
    auto next = parse_target(location, error);
    if (!next) res.error = "A redirect went to an address that is not valid.";
    return next;
}

}  // namespace

std::string response::header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return value;
    return {};
}

bool is_http_url(std::string_view url) {
    return starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://");
}

std::string strip_userinfo(std::string_view url) {
    const auto sep = url.find("://");
    const std::size_t start = sep == std::string_view::npos ? 0 : sep + 3;
    const auto end = url.find_first_of("/?#", start);
    const auto authority = url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
    return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}

response perform(const request& req) {
    response res;
    const auto first = parse_target(req.url, res.error);
    if (!first) return res;
    res.final_url = first->url;
    if (!is_supported_method(req.method)) {
        res.error = "Only GET, HEAD and POST requests are made.";
        return res;
    }
    slist_ptr headers = build_headers(req, res.error);
    if (!res.error.empty()) return res;

    global_init();
    easy_ptr handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        res.error = "The network library could not start a request.";
        return res;
    }
    const auto start = std::chrono::steady_clock::now();
    hop_setup hop{first->url, req.method, !req.user.empty() || !first->user.empty(), 0};
    const bool has_credentials = hop.send_credentials;
    while (true) {
        if (req.should_abort && req.should_abort()) {
            res.error = "The transfer was stopped.";
            return res;
        }
        curl_easy_reset(handle.get());  // keeps the open connection for the next hop
        hop.timeout_ms = remaining_ms(req, start);
        transfer t{req, handle.get(), {}, {}, 0, false, false};
        char error_buffer[CURL_ERROR_SIZE] = {};
        configure(handle.get(), req, hop, *first, headers.get(), t, error_buffer);
        const CURLcode code = curl_easy_perform(handle.get());

        long status = 0;
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        res.status = static_cast<int>(status);
        res.final_url = hop.url;
        res.headers = t.headers;
        if (code != CURLE_OK) {
            res.error = failure_message(t, code, error_buffer);
            return res;
        }
        if (!t.is_passing_redirect()) {
            take_final_answer(handle.get(), t, res);
            return res;
        }
        std::optional<target> next = take_redirect(handle.get(), req.max_redirects, res);
        if (!next) return res;
        hop = {next->url, next_method(hop.method, status), has_credentials && next->where == first->where, 0};
    }
}

}  // namespace quillet::net
