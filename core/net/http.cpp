#include "core/net/http.h"

#include "core/text/address.h"
#include "core/text/ascii.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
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

// Open connections, DNS answers and TLS sessions are shared by every request, so a
// check reuses what the one before it opened. Credentials are options of each request,
// never of a connection, so sharing carries none to another origin. Made once and kept
// for the life of the process: detached workers may still use it while it closes.
std::mutex& share_lock(curl_lock_data data) {
    static std::mutex locks[CURL_LOCK_DATA_LAST];
    return locks[static_cast<int>(data) % CURL_LOCK_DATA_LAST];
}

// Idle connections kept for reuse: ten checks at once, with room for downloads, the
// player and searches beside them.
constexpr long kSharedConnections = 32;

CURLSH* shared_cache() {
    static CURLSH* const share = [] {
        CURLSH* s = curl_share_init();
        if (!s) return s;
        curl_share_setopt(s, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void*) {
            share_lock(data).lock();
        });
        curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void*) { share_lock(data).unlock(); });
        for (const auto data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
            curl_share_setopt(s, CURLSHOPT_SHARE, data);
        return s;
    }();
    return share;
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

// One part of an address as libcurl's own parser sees it: empty when absent, nothing
// when it cannot be read (a part that decodes to a control character, say).
std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    const CURLUcode code = curl_url_get(u, part, &value, flags);
    if (code == CURLUE_NO_USER || code == CURLUE_NO_PASSWORD) return std::string();
    if (code != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

// Scheme, host and port: the one place credentials may go.
struct origin {
    std::string scheme, host, port;
    bool operator==(const origin&) const = default;
};

struct target {
    std::string url;  // without user info
    origin where;
    credentials written;  // in the address, decoded
};

std::optional<origin> origin_of(CURLU* u) {
    const auto scheme = url_part(u, CURLUPART_SCHEME);
    const auto host = url_part(u, CURLUPART_HOST);
    const auto port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return origin{text::to_lower_ascii(*scheme), text::to_lower_ascii(*host), *port};
}

// An http or https address as libcurl reads it; nothing when any part is unreadable.
std::optional<target> read_target(std::string_view raw) {
    url_ptr u(curl_url(), &curl_url_cleanup);
    const std::string as_written(raw);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, as_written.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const auto user = url_part(u.get(), CURLUPART_USER, CURLU_URLDECODE);
    const auto password = url_part(u.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    if (!user || !password) return std::nullopt;
    // Check the cleaned address the way libcurl will read it, so nothing that
    // libcurl takes for user info can slip through to the wire or to final_url.
    const std::string clean = text::without_userinfo(raw);
    const auto absent = [&](CURLUPart part) { return url_part(u.get(), part) == std::string(); };
    if (curl_url_set(u.get(), CURLUPART_URL, clean.c_str(), 0) != CURLUE_OK || !absent(CURLUPART_USER) ||
        !absent(CURLUPART_PASSWORD))
        return std::nullopt;
    auto where = origin_of(u.get());
    if (!where) return std::nullopt;
    return target{clean, std::move(*where), {*user, *password}};
}

std::optional<target> parse_target(std::string_view raw, std::string& error) {
    if (!text::has_web_scheme(raw)) {
        error = "Only http and https addresses can be fetched.";
        return std::nullopt;
    }
    auto t = read_target(raw);
    if (!t) error = "The address is not valid.";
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
    bool too_expanded = false;
    bool stopped = false;
    bool answer_told = false;  // on_headers has seen the final answer

    // A redirect we follow, judged from its headers so that it is known while its
    // body arrives (libcurl resolves the address only at the end).
    bool is_passing_redirect() const {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return req.follow_redirects && is_redirect_status(status) &&
               std::any_of(headers.begin(), headers.end(), [](const auto& h) { return h.first == "location"; });
    }
};

// The blank line that ends a final answer's header block (not a 1xx, not a redirect
// we follow) hands the answer to on_headers.
bool tell_answer(transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (t.answer_told || status < 200 || t.is_passing_redirect()) return true;
    t.answer_told = true;
    return t.req.on_headers(static_cast<int>(status), t.headers);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<transfer*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        if (t.req.on_headers && !tell_answer(t)) {
            t.stopped = true;
            return 0;
        }
    } else if (line.starts_with("HTTP/")) {
        t.headers.clear();  // a new answer (after 1xx, a proxy CONNECT, ...)
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        t.headers.emplace_back(text::to_lower_ascii(text::trim_blanks(line.substr(0, colon))),
                               std::string(text::trim_blanks(line.substr(colon + 1))));
    }
    return size * count;
}

// Below this many decoded bytes a body is not judged by its expansion: small answers
// of repeated text compress far better than any file worth fetching.
constexpr std::size_t kExpansionFloorBytes = 1 << 20;

// libcurl counts the body's bytes as they came over the wire, before decoding.
bool expands_too_much(const transfer& t) {
    if (t.req.max_expansion == 0 || t.received <= kExpansionFloorBytes) return false;
    curl_off_t on_wire = 0;
    curl_easy_getinfo(t.handle, CURLINFO_SIZE_DOWNLOAD_T, &on_wire);
    return t.received / t.req.max_expansion > static_cast<std::size_t>(std::max<curl_off_t>(on_wire, 1));
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<transfer*>(user);
    const std::size_t n = size * count;
    t.received += n;
    if (t.req.max_body_bytes != 0 && t.received > t.req.max_body_bytes) {
        t.too_large = true;
        return 0;
    }
    if (expands_too_much(t)) {
        t.too_expanded = true;
        return 0;
    }
    if (t.is_passing_redirect()) return n;  // counted, then dropped: nobody reads it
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

// A reused connection has no connect time of its own: a sent request tells instead.
bool request_was_sent(CURL* h) {
    long sent_bytes = 0;
    return curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent_bytes) == CURLE_OK && sent_bytes > 0;
}

bool was_refused(CURL* h) {
    long os_error = 0;
    return curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK && os_error == ECONNREFUSED;
}

// The failures a server that is down or overloaded causes are told in plain words, so
// that a user can tell them apart; the rarer ones in libcurl's own.
std::string failure_message(const transfer& t, CURLcode code, const char* detail) {
    if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) return too_large_message(t.req.max_body_bytes);
    if (t.too_expanded)
        return "The answer unpacks to more than " + std::to_string(t.req.max_expansion) + " times its size.";
    if (t.stopped) return "The transfer was stopped.";
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return request_was_sent(t.handle) ? "Timed out: the server was too slow to answer."
                                          : "Timed out: the server did not take the connection.";
        case CURLE_COULDNT_CONNECT:
            return was_refused(t.handle) ? "The server refused the connection." : "The server could not be reached.";
        case CURLE_COULDNT_RESOLVE_HOST: return "No server of that name was found.";
        default: return sentence(detail && *detail ? detail : curl_easy_strerror(code));
    }
}

struct hop_setup {
    std::string url;
    std::string method;
    const credentials* login;  // null: none on this hop
    long timeout_ms;           // 0 = none
};

bool is_supported_method(std::string_view m) { return m == "GET" || m == "HEAD" || m == "POST"; }

void configure(CURL* h, const request& req, const hop_setup& hop, curl_slist* headers, transfer& t,
               char* error_buffer) {
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, hop by hop
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (CURLSH* share = shared_cache()) {
        curl_easy_setopt(h, CURLOPT_SHARE, share);
        // The limit counts the shared cache's connections, which every thread returns
        // to: at libcurl's 5, ten checks at once would close one on most returns.
        curl_easy_setopt(h, CURLOPT_MAXCONNECTS, kSharedConnections);
    }
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, req.connect_timeout_s);
    if (req.low_speed_time_s > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, req.low_speed_bytes_per_s);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, req.low_speed_time_s);
    }
    if (hop.timeout_ms > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, hop.timeout_ms);
    if (req.max_body_bytes != 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.max_body_bytes));
    if (req.accept_encoding) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, req.accept_encoding->c_str());
    if (!req.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, req.user_agent.c_str());
    if (req.range) curl_easy_setopt(h, CURLOPT_RANGE, req.range->c_str());
    if (req.receive_buffer_bytes > 0) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, req.receive_buffer_bytes);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (hop.login) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(h, CURLOPT_USERNAME, hop.login->user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, hop.login->password.c_str());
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

// A conditional header asks about the answer the caller has of its address; the
// address a redirect leads to is asked without it.
bool is_conditional(std::string_view name) {
    return text::equals_ignoring_ascii_case(name, "if-none-match") ||
           text::equals_ignoring_ascii_case(name, "if-modified-since");
}

slist_ptr build_headers(const request& req, bool redirected, std::string& error) {
    slist_ptr list(nullptr, &curl_slist_free_all);
    for (const auto& [name, value] : req.headers) {
        if (text::equals_ignoring_ascii_case(name, "accept-encoding") || (redirected && is_conditional(name))) continue;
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

// The origin that may receive the credentials.
std::optional<origin> login_origin(const request& req, const target& first, std::string& error) {
    if (req.credentials_for.empty()) return first.where;
    const auto named = parse_target(req.credentials_for, error);
    if (!named) {
        error = "The address the login is for is not valid.";
        return std::nullopt;
    }
    return named->where;
}

// The request's credentials, else those written in its url; none when the url is
// not on the origin they are for.
std::optional<credentials> login_of(const request& req, const target& first, const origin& allowed) {
    if (first.where != allowed) return std::nullopt;
    const bool from_request = !req.user.empty() || !req.password.empty();
    credentials login = from_request ? credentials{req.user, req.password} : first.written;
    if (login.user.empty() && login.password.empty()) return std::nullopt;
    return login;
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
    res.redirects.push_back({res.status, text::without_userinfo(location)});
    if (!text::has_web_scheme(location)) {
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

// Each thread keeps one handle for its requests, reset before each hop: a new handle
// would build libcurl's inner state (a wake-up socket pair among it) for every request.
// A request made while the thread's handle is busy (from a callback) gets its own.
struct kept_handle {
    easy_ptr handle{nullptr, &curl_easy_cleanup};
    bool busy = false;
};
thread_local kept_handle t_kept;

class handle_lease {
public:
    handle_lease() {
        if (!t_kept.busy && !t_kept.handle) t_kept.handle.reset(curl_easy_init());
        if (!t_kept.busy && t_kept.handle) {
            t_kept.busy = true;
            handle_ = t_kept.handle.get();
        } else {
            own_.reset(curl_easy_init());
            handle_ = own_.get();
        }
    }
    ~handle_lease() {
        if (own_ || !handle_) return;
        curl_easy_reset(handle_);  // let go of this request's buffers and callbacks
        t_kept.busy = false;
    }
    handle_lease(const handle_lease&) = delete;
    handle_lease& operator=(const handle_lease&) = delete;

    CURL* get() const { return handle_; }

private:
    CURL* handle_ = nullptr;
    easy_ptr own_{nullptr, &curl_easy_cleanup};
};

}  // namespace

std::string response::header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return value;
    return {};
}

std::optional<credentials> credentials_in(std::string_view url) {
    if (!text::has_web_scheme(url)) return std::nullopt;
    auto t = read_target(url);
    if (!t || (t->written.user.empty() && t->written.password.empty())) return std::nullopt;
    return std::move(t->written);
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
    slist_ptr headers = build_headers(req, false, res.error);
    if (!res.error.empty()) return res;
    const auto allowed = login_origin(req, *first, res.error);
    if (!allowed) return res;
    const std::optional<credentials> login = login_of(req, *first, *allowed);
    const credentials* const first_login = login ? &*login : nullptr;

    global_init();
    const handle_lease handle;
    if (!handle.get()) {
        res.error = "The network library could not start a request.";
        return res;
    }
    const auto start = std::chrono::steady_clock::now();
    hop_setup hop{first->url, req.method, first_login, 0};
    while (true) {
        if (req.should_abort && req.should_abort()) {
            res.error = "The transfer was stopped.";
            return res;
        }
        curl_easy_reset(handle.get());  // keeps the open connection for the next hop
        hop.timeout_ms = remaining_ms(req, start);
        transfer t{req, handle.get(), {}, {}, 0, false, false, false, false};
        char error_buffer[CURL_ERROR_SIZE] = {};
        configure(handle.get(), req, hop, headers.get(), t, error_buffer);
        const CURLcode code = curl_easy_perform(handle.get());

        long status = 0;
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        res.status = static_cast<int>(status);
        res.final_url = hop.url;
        res.headers = t.headers;
        if (code != CURLE_OK) {
            res.too_large = t.too_large || code == CURLE_FILESIZE_EXCEEDED;
            res.error = failure_message(t, code, error_buffer);
            res.too_large = t.too_large || t.too_expanded || code == CURLE_FILESIZE_EXCEEDED;
            return res;
        }
        if (!t.is_passing_redirect()) {
            take_final_answer(handle.get(), t, res);
            return res;
        }
        std::optional<target> next = take_redirect(handle.get(), req.max_redirects, res);
        if (!next) return res;
        if (res.redirects.size() == 1) {
            headers = build_headers(req, true, res.error);
            if (!res.error.empty()) return res;
        }
        hop = {next->url, next_method(hop.method, status), next->where == first->where ? first_login : nullptr, 0};
    }
}

}  // namespace quillet::net
