/*
 * Runs an HTTP server on a background thread and passes its requests through one dispatch, which
 * logs them, checks Basic credentials and calls the handler stored for the exact path. The route
 * methods, such as serve and trickle, build such handlers and put them in the shared impl, whose
 * mutex guards routes, credentials, log and stop flag. Answers that stall or trickle wait on the
 * impl's stop signal, which the destructor raises before it stops the library and joins the
 * thread. Beside the server stand a gate that holds answers back, the rule for 304 answers, and
 * helpers for test bodies and ports.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillet::testing {

namespace {

// Reads three bytes as one 24-bit number and cuts it into four six-bit digits: "a:b" is 0x613A62,
// digits 24, 19, 41 and 34, so "YTpi".
std::string base64(std::string_view in) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // Without the casts a byte of 0x80 or more would be sign-extended where char is signed and
        // overwrite its neighbours' bits.
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    // Here i is a multiple of three with zero, one or two bytes left; '=' fills the group up to
    // four characters, so "a" gives "YQ==". Empty input gives an empty string.
    if (i + 1 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16;
        out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

std::string gzip(const std::string& in) {
    z_stream zs{};
    // 15 is zlib's largest window; adding 16 asks for a gzip header and trailer instead of the
    // zlib ones.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can do it
    // all, and any result but Z_STREAM_END is an error.
    std::string out(deflateBound(&zs, in.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    // Comes before the check so that zlib's memory is released on failure too.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

// A provider with a known length, so the library leaves the bytes alone.
void send_as_it_is(httplib::Response& res, const std::shared_ptr<const std::string>& body,
                   const std::string& content_type) {
    // The provider runs after the handler has returned, so it holds its own share of the body. It
    // writes from the offset it is given, which is what makes a Range request get the right slice.
    res.set_content_provider(body->size(), content_type,
                             [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sink.write(body->data() + offset, length);
                             });
}

// The four-iterator std::equal also compares lengths, so a prefix does not match. The characters
// are taken as unsigned because std::tolower is undefined for negative values other than EOF.
bool equal_nocase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::string logged_request::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (equal_nocase(n, name)) return v;
    return {};
}

// Shared by the test's thread and the library's threads. The constructor sets up the server,
// thread, port and socket; what is declared after the mutex is touched only under it. Handlers
// keep a plain pointer to this object, so it has to outlive the server's threads.
struct LoopbackServer::impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    int listening = -1;  // the listening socket, once bound

    mutable std::mutex mutex;
    std::condition_variable stop_signal;
    bool stopping = false;
    std::map<std::string, handler> routes;
    std::map<std::string, std::string> expected_authorization;
    std::vector<logged_request> log;

    // Sleeps up to d; true when the server is being stopped.
    bool wait_for_stop(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        // The predicate catches a stop raised before the wait began and ignores spurious wake-ups.
        // With a d of 0 this is just a look at the flag.
        return stop_signal.wait_for(lock, d, [this] { return stopping; });
    }
    void wait_for_stop() {
        std::unique_lock lock(mutex);
        stop_signal.wait(lock, [this] { return stopping; });
    }

    void add(const std::string& path, handler h) {
        std::lock_guard lock(mutex);
        // A second handler for the same path replaces the first, from the next request on.
        routes[path] = std::move(h);
    }

    void dispatch(const httplib::Request& req, httplib::Response& res) {
        // Handler and credentials are copied out under the lock and used after it is released. A
        // handler may block for long, and holding the mutex meanwhile would stop other requests,
        // requests() and the destructor.
        handler h;
        std::string expected;
        {
            std::lock_guard lock(mutex);
            // Logged before any check, so requests that end in 401 or 404 are in the log too.
            log.push_back({req.method, req.path, req.target, {req.headers.begin(), req.headers.end()}, req.body});
            if (auto it = routes.find(req.path); it != routes.end()) h = it->second;
            if (auto it = expected_authorization.find(req.path); it != expected_authorization.end())
                expected = it->second;
        }
        // Paths without credentials leave expected empty and skip this. It comes before the route
        // check, so a protected path with no handler answers 401 until the credentials are right,
        // then 404.
        if (!expected.empty() && req.get_header_value("Authorization") != expected) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"loopback\"");
            res.set_content("unauthorized", "text/plain");
            return;
        }
        if (!h) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        h(req, res);
    }
};

LoopbackServer::LoopbackServer() : impl_(std::make_unique<impl>()) {
    auto* self = impl_.get();
    const auto dispatch = [self](const httplib::Request& req, httplib::Response& res) { self->dispatch(req, res); };
    // HEAD is routed to the Get handlers by the library.
    self->server.Get(".*", dispatch).Post(".*", dispatch).Put(".*", dispatch).Delete(".*", dispatch);
    self->server.set_keep_alive_timeout(1);
    self->server.set_keep_alive_max_count(1000);  // nginx's keepalive_requests, not the library's 5
    // As nginx on a kept-alive connection: without it an answer written in two parts waits
    // for the client's delayed acknowledgement, 40 ms on every request after a connection's first.
    self->server.set_tcp_nodelay(true);
    // This replaces the library's own socket setup, so its defaults are applied by hand. It has to
    // be set before the bind, which creates the socket; the descriptor is kept for the listen call
    // below.
    self->server.set_socket_options([self](socket_t sock) {
        httplib::default_socket_options(sock);
        self->listening = sock;
    });
    // A kept-alive connection holds a thread: room for every client that keeps one open
    // (ten checks at once, downloads, a HEAD beside its GET) with some to spare.
    self->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // The system picks the port, so several servers can run side by side.
    self->port = self->server.bind_to_any_port("127.0.0.1");
    if (self->port <= 0) throw std::runtime_error("loopback server: no free port");
    // The library listens with a queue of 5, which ten checks connecting at once overflow:
    // a dropped connection is tried again a second later. nginx's queue is 511.
    if (self->listening >= 0) ::listen(self->listening, 511);
    // listen_after_bind blocks until stop(), hence the thread. Waiting for is_running means that
    // the constructor returns a server that accepts requests, and that the destructor's stop()
    // finds it running.
    self->thread = std::thread([self] { self->server.listen_after_bind(); });
    while (!self->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: waiting answers are woken first, because the library's worker threads cannot
// finish while one sleeps, and the join would then never return. impl_ is freed only after the
// join.
LoopbackServer::~LoopbackServer() {
    {
        // Set under the lock, so that a thread between testing the flag and going to sleep cannot
        // miss the notification.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stop_signal.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

int LoopbackServer::port() const { return impl_->port; }

// The path is appended as given: it should begin with '/' and already be percent-encoded.
std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

void LoopbackServer::serve(const std::string& path, std::string body, std::string content_type, int status) {
    impl_->add(path, [body = std::move(body), content_type = std::move(content_type), status](
                         const httplib::Request&, httplib::Response& res) {
        if (status != 200) res.status = status;  // else the library answers 206 to a Range request
        res.set_content(body, content_type);
    });
}

void LoopbackServer::serve_validated(const std::string& path, std::string body, std::string etag,
                                     std::string last_modified, bool honoured) {
    impl_->add(path, [body = std::move(body), etag = std::move(etag), last_modified = std::move(last_modified),
                      honoured](const httplib::Request& req, httplib::Response& res) {
        // When not honoured, the validators are sent but the request's conditions are ignored, so
        // the full body goes out each time.
        if (!honoured) {
            res.set_header("ETag", etag);
            res.set_header("Last-Modified", last_modified);
        } else if (answer_not_modified(req, res, etag, last_modified)) {
            return;
        }
        res.set_content(body, "text/xml");
    });
}

void LoopbackServer::redirect(const std::string& path, int status, std::string location) {
    impl_->add(path, [status, location = std::move(location)](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(location, status);
        res.set_content("moved", "text/plain");
    });
}

void LoopbackServer::require_basic_auth(const std::string& path, const std::string& user,
                                        const std::string& password) {
    std::lock_guard lock(impl_->mutex);
    // User "a" with password "b" makes "Basic YTpi". dispatch compares the whole header with this
    // text, case included.
    impl_->expected_authorization[path] = "Basic " + base64(user + ":" + password);
}

void LoopbackServer::serve_shared(const std::string& path, std::shared_ptr<const std::string> body,
                                  std::string content_type) {
    impl_->add(path, [body = std::move(body), content_type = std::move(content_type)](const httplib::Request&,
                                                                                      httplib::Response& res) {
        send_as_it_is(res, body, content_type);
    });
}

void LoopbackServer::serve_gzip(const std::string& path, const std::string& body, std::string content_type) {
    // Compressed once, when the route is added; all requests share the packed bytes, and the
    // length sent is the packed one.
    auto packed = std::make_shared<const std::string>(gzip(body));
    impl_->add(path, [packed, content_type = std::move(content_type)](const httplib::Request&,
                                                                       httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        send_as_it_is(res, packed, content_type);
    });
}

void LoopbackServer::stall(const std::string& path) {
    auto* self = impl_.get();
    impl_->add(path, [self](const httplib::Request&, httplib::Response& res) {
        // The provider sends nothing and blocks a worker thread until the destructor wakes it;
        // returning false then breaks the answer off.
        res.set_chunked_content_provider("text/xml", [self](std::size_t, httplib::DataSink&) {
            self->wait_for_stop();
            return false;
        });
    });
}

void LoopbackServer::trickle(const std::string& path, std::string body, std::size_t piece_bytes, int delay_ms) {
    auto* self = impl_.get();
    auto shared = std::make_shared<const std::string>(std::move(body));
    impl_->add(path, [self, shared, piece_bytes, delay_ms](const httplib::Request&, httplib::Response& res) {
        // The library calls the provider again with the new offset until the full length is sent.
        // Ten bytes in pieces of 4 go out as 4, 4 and 2, from offsets 0, 4 and 8, with a delay
        // before the last two. A piece_bytes of 0 would never move the offset on.
        res.set_content_provider(
            shared->size(), "text/xml",
            [self, shared, piece_bytes, delay_ms](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset > 0 && self->wait_for_stop(std::chrono::milliseconds(delay_ms))) return false;
                return sink.write(shared->data() + offset, std::min(piece_bytes, length));
            });
    });
}

void LoopbackServer::endless(const std::string& path, std::string content_type) {
    auto* self = impl_.get();
    auto piece = std::make_shared<const std::string>(patterned_bytes(65536));
    impl_->add(path, [self, piece, content_type = std::move(content_type)](const httplib::Request&,
                                                                          httplib::Response& res) {
        res.set_chunked_content_provider(content_type, [self, piece](std::size_t, httplib::DataSink& sink) {
            // The zero wait only polls the stop flag between pieces; a failed write, once the
            // client has gone, ends the answer as well. Each piece starts the pattern afresh.
            return !self->wait_for_stop(std::chrono::milliseconds(0)) && sink.write(piece->data(), piece->size());
        });
    });
}

void LoopbackServer::handle(const std::string& path, handler h) { impl_->add(path, std::move(h)); }

std::vector<logged_request> LoopbackServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// Kept apart from the gate and shared with its waiters, so a handler can still use it after the
// gate is destroyed. Once open it stays open, and opening again changes nothing.
struct answer_gate::state {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

answer_gate::answer_gate() : state_(std::make_shared<state>()) {}

answer_gate::~answer_gate() { open(); }

void answer_gate::open() {
    {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
    }
    state_->opened.notify_all();
}

std::function<void()> answer_gate::waiter() const {
    // Captures the shared state and not the gate itself; after open() it returns at once.
    return [s = state_] {
        std::unique_lock lock(s->mutex);
        s->opened.wait(lock, [&] { return s->open; });
    };
}

namespace {
// "*" or one of a list of tags, weak ones compared by their value.
bool tag_listed(std::string_view list, std::string_view etag) {
    // Drops the weak mark, so W/"a" and "a" count as the same tag.
    const auto strong = [](std::string_view t) { return t.starts_with("W/") ? t.substr(2) : t; };
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        // An item of blanks only gives npos here; std::min turns that into its whole length, and
        // the item becomes empty.
        item.remove_prefix(std::min(item.find_first_not_of(' '), item.size()));
        item = item.substr(0, item.find_last_not_of(' ') + 1);
        if (item == "*" || strong(item) == strong(etag)) return true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}
}  // namespace

bool answer_not_modified(const httplib::Request& req, httplib::Response& res, const std::string& etag,
                         const std::string& last_modified) {
    // Set before the conditions are looked at, so both the 304 and the caller's full answer carry
    // them.
    if (!etag.empty()) res.set_header("ETag", etag);
    if (!last_modified.empty()) res.set_header("Last-Modified", last_modified);
    const bool asks_date = req.has_header("If-Modified-Since");
    const bool asks_tag = req.has_header("If-None-Match");
    if (!asks_date && !asks_tag) return false;
    // nginx compares the date exactly and needs every condition asked to hold.
    if (asks_date && (last_modified.empty() || req.get_header_value("If-Modified-Since") != last_modified)) return false;
    // The empty check comes first: without a tag of its own the resource matches nothing, not even
    // "*".
    if (asks_tag && (etag.empty() || !tag_listed(req.get_header_value("If-None-Match"), etag))) return false;
    res.status = 304;
    return true;
}

std::string patterned_bytes(std::size_t n) {
    std::string body(n, '\0');
    // Runs 0, 7, 14 up to 245, then 1, 8 and so on, repeating every 251 bytes. As 251 is an odd
    // prime, a shift by a power of two, such as a buffer's size, never lines up with the pattern.
    for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<char>(i * 7 % 251);
    return body;
}

// Port 0 in the zeroed address lets the system choose, and getsockname reads the choice back. The
// socket never listens, and it is closed before the throw so that a failure leaks no descriptor.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("closed_port: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("closed_port: bind failed");
    return ntohs(addr.sin_port);
}

}  // namespace quillet::testing
