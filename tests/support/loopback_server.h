// A small HTTP server on 127.0.0.1 for tests of everything that fetches: bodies with
// a chosen status, redirects, basic auth, gzip, Range (206/416, done by the server
// library), slow and stalled answers, and a log of every request. It listens from
// construction to destruction; routes may be added at any time.
//
// Plain bodies (serve) are compressed by the server library on its own when the
// client offers gzip or br and the type is textual, as real servers do; ask for the
// identity to see the bytes as served.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace quillet::testing {

struct logged_request {
    std::string method;
    std::string path;    // without the query
    std::string target;  // as sent, with the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (any case), or empty.
    std::string header(std::string_view name) const;
};

class LoopbackServer {
public:
    using handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer();
    ~LoopbackServer();  // ends stalled and trickling answers, then stops
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const;
    std::string url(std::string_view path) const;  // "http://127.0.0.1:<port>" + path

    void serve(const std::string& path, std::string body, std::string content_type = "text/xml",
               int status = 200);
    // One body for many paths without a copy each, as it is, however large and whatever
    // the client asks.
    void serve_shared(const std::string& path, std::shared_ptr<const std::string> body,
                      std::string content_type = "text/xml");
    // The body with these validators; a request that matches them gets 304 when
    // `honoured`, as nginx answers for a static file.
    void serve_validated(const std::string& path, std::string body, std::string etag, std::string last_modified,
                         bool honoured = true);
    void redirect(const std::string& path, int status, std::string location);
    // Requests to path without exactly these credentials get 401 and a Basic challenge.
    void require_basic_auth(const std::string& path, const std::string& user, const std::string& password);
    // The body gzip-compressed on the wire with "Content-Encoding: gzip", whatever the client asked.
    void serve_gzip(const std::string& path, const std::string& body, std::string content_type = "text/xml");
    // Status and headers, then silence until the server is destroyed.
    void stall(const std::string& path);
    // The body in pieces of piece_bytes with delay_ms before each piece after the first.
    void trickle(const std::string& path, std::string body, std::size_t piece_bytes, int delay_ms);
    // A body without a length that never ends (until the client hangs up).
    void endless(const std::string& path, std::string content_type = "audio/mpeg");
    void handle(const std::string& path, handler h);

    std::vector<logged_request> requests() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// Holds a test's answers back on the server's threads until the test opens it. It opens
// at the latest when it goes, so a test that fails before it lets them go never leaves
// the server waiting, and no answer has to give up after a guessed time.
class answer_gate {
public:
    answer_gate();
    ~answer_gate();  // opens
    answer_gate(const answer_gate&) = delete;
    answer_gate& operator=(const answer_gate&) = delete;

    void open();
    // For a handler: returns once the gate is open. It may be kept after the gate is gone.
    std::function<void()> waiter() const;

private:
    struct state;
    std::shared_ptr<state> state_;
};

// Sets the validators (an empty one is not sent) and, when the request's If-None-Match
// and If-Modified-Since (those it has, at least one) match them, answers 304 without a
// body as nginx does for a static file; true then, and the caller sends nothing more.
bool answer_not_modified(const httplib::Request& req, httplib::Response& res, const std::string& etag,
                         const std::string& last_modified);

// A loopback port that nothing listens on (bound and released at once).
int closed_port();

// n bytes of a repeating pattern that is not all one byte, so a body cut or
// stitched at the wrong offset shows.
std::string patterned_bytes(std::size_t n);

}  // namespace quillet::testing
