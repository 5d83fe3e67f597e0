#include "core/net/http.h"

#include "core/text/address.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "loopback_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>

namespace net = quillet::net;
using quillet::testing::LoopbackServer;
using Clock = std::chrono::steady_clock;

namespace {

// A password that moves the host if it is ever spliced into an address.
const std::string tricky_password = "p@ss:w/rd";

class HttpTest : public ::testing::Test {
protected:
    LoopbackServer server;

    void SetUp() override {
        server.serve("/feed", "<rss/>");
        server.serve("/missing", "gone page", "text/html", 404);
        server.serve("/busy", "try later", "text/plain", 503);
        server.redirect("/old", 301, "/moved");
        server.redirect("/moved", 302, "/feed");
        server.redirect("/to-ftp", 302, "ftp://127.0.0.1/feed");
        server.redirect("/to-file", 301, "file:///etc/passwd");
        server.redirect("/loop", 302, "/loop");
        server.serve("/private", "secret feed");
        server.require_basic_auth("/private", "reader", tricky_password);
        server.serve_gzip("/gz", "<rss>zipped</rss>");
        server.serve("/range", "0123456789", "application/octet-stream");
        server.serve("/big", std::string(5000, 'x'), "application/octet-stream");
        server.handle("/form", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " " + req.body, "text/plain");
        });
        server.redirect("/post-302", 302, "/form");
        server.redirect("/post-303", 303, "/form");
        server.redirect("/post-307", 307, "/form");
        server.handle("/big-redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/feed", 302);
            res.set_content(std::string(5000, 'x'), "application/octet-stream");
        });
        // No length given, so only counting the bytes can stop it.
        server.handle("/endless-redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/feed", 302);
            res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'x');
                return sink.write(block.data(), block.size());
            });
        });
    }

    net::request get(const std::string& path) {
        net::request req;
        req.url = server.url(path);
        return req;
    }
};

struct fetch_case {
    const char* name;
    std::string path;
    std::function<void(net::request&)> adjust;
    int status;
    std::string body;
    std::vector<int> hops;
    std::string final_path;  // empty: the requested path
    std::string error_part;  // empty: no error expected
};

TEST_F(HttpTest, AnswersRedirectsAndErrors) {
    const auto with_user = [](std::string user, std::string password) {
        return [=](net::request& r) {
            r.user = user;
            r.password = password;
        };
    };
    const auto post = [](std::string form) {
        return [=](net::request& r) {
            r.method = "POST";
            r.post_form = form;
        };
    };
    const std::vector<fetch_case> cases = {
        {"plain", "/feed", {}, 200, "<rss/>", {}, "", ""},
        {"not found keeps body", "/missing", {}, 404, "gone page", {}, "", ""},
        {"unavailable keeps body", "/busy", {}, 503, "try later", {}, "", ""},
        {"301 then 302", "/old", {}, 200, "<rss/>", {301, 302}, "/feed", ""},
        {"redirect to ftp", "/to-ftp", {}, 302, "", {302}, "", "not http"},
        {"redirect to file", "/to-file", {}, 301, "", {301}, "", "not http"},
        {"loop stops at max", "/loop", [](net::request& r) { r.max_redirects = 5; }, 302, "",
         {302, 302, 302, 302, 302, 302}, "", "Too many redirects"},
        {"not following", "/old", [](net::request& r) { r.follow_redirects = false; }, 301, "moved", {}, "", ""},
        {"HEAD not following", "/old",
         [](net::request& r) {
             r.method = "HEAD";
             r.follow_redirects = false;
         },
         301, "", {}, "", ""},
        {"HEAD following", "/old", [](net::request& r) { r.method = "HEAD"; }, 200, "", {301, 302}, "/feed", ""},
        {"gzip decoded", "/gz", {}, 200, "<rss>zipped</rss>", {}, "", ""},
        {"range", "/range", [](net::request& r) { r.range = "4-"; }, 206, "456789", {}, "", ""},
        {"range past the end", "/range", [](net::request& r) { r.range = "20-"; }, 416, "", {}, "", ""},
        {"basic auth", "/private", with_user("reader", tricky_password), 200, "secret feed", {}, "", ""},
        {"wrong password", "/private", with_user("reader", "wrong"), 401, "unauthorized", {}, "", ""},
        {"no credentials", "/private", {}, 401, "unauthorized", {}, "", ""},
        {"credentials written in the address", "/private",
         [](net::request& r) { r.url.insert(7, "reader:p%40ss%3Aw%2Frd@"); }, 200, "secret feed", {}, "", ""},
        {"over the size cap", "/big", [](net::request& r) { r.max_body_bytes = 4999; }, 200, "", {}, "",
         "too large"},
        {"at the size cap", "/big", [](net::request& r) { r.max_body_bytes = 5000; }, 200, std::string(5000, 'x'),
         {}, "", ""},
        {"redirect body over the size cap", "/big-redirect", [](net::request& r) { r.max_body_bytes = 4999; }, 302,
         "", {}, "", "too large"},
        {"redirect body at the size cap", "/big-redirect", [](net::request& r) { r.max_body_bytes = 5000; }, 200,
         "<rss/>", {302}, "/feed", ""},
        {"endless redirect body", "/endless-redirect",
         [](net::request& r) {
             r.max_body_bytes = 100000;
             r.total_timeout_s = 10;  // so a missing cap fails the test instead of hanging it
         },
         302, "", {}, "", "too large"},
        {"post form", "/form", post("a=1&b=2"), 200, "POST a=1&b=2", {}, "", ""},
        {"post after 302 becomes get", "/post-302", post("a=1"), 200, "GET ", {302}, "/form", ""},
        {"post after 303 becomes get", "/post-303", post("a=1"), 200, "GET ", {303}, "/form", ""},
        {"post after 307 stays post", "/post-307", post("a=1"), 200, "POST a=1", {307}, "/form", ""},
        {"head after 303 stays head", "/post-303", [](net::request& r) { r.method = "HEAD"; }, 200, "", {303},
         "/form", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto req = get(c.path);
        if (c.adjust) c.adjust(req);
        const auto res = net::perform(req);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.body, c.body);
        std::vector<int> hops;
        for (const auto& hop : res.redirects) hops.push_back(hop.status);
        EXPECT_EQ(hops, c.hops);
        EXPECT_EQ(res.final_url, server.url(c.final_path.empty() ? c.path : c.final_path));
        if (c.error_part.empty()) {
            EXPECT_EQ(res.error, "");
            EXPECT_TRUE(res.ok());
        } else {
            EXPECT_NE(res.error.find(c.error_part), std::string::npos) << res.error;
            EXPECT_FALSE(res.ok());
        }
    }
}

TEST_F(HttpTest, HopsHoldAbsoluteAddresses) {
    const auto chain = net::perform(get("/old"));
    ASSERT_EQ(chain.redirects.size(), 2u);
    EXPECT_EQ(chain.redirects[0].location, server.url("/moved"));
    EXPECT_EQ(chain.redirects[1].location, server.url("/feed"));

    const auto refused = net::perform(get("/to-file"));
    ASSERT_EQ(refused.redirects.size(), 1u);
    EXPECT_EQ(refused.redirects[0].location, "file:///etc/passwd");
    EXPECT_EQ(server.requests().size(), 4u);  // nothing was fetched from the file address

    // User info in a Location is neither kept nor sent.
    const std::string with_login = "http://evil:secret@127.0.0.1:" + std::to_string(server.port()) + "/feed";
    server.redirect("/to-login", 302, with_login);
    const auto res = net::perform(get("/to-login"));
    EXPECT_EQ(res.status, 200);
    ASSERT_EQ(res.redirects.size(), 1u);
    EXPECT_EQ(res.redirects[0].location, server.url("/feed"));
    EXPECT_EQ(res.final_url, server.url("/feed"));
    EXPECT_EQ(server.requests().back().header("Authorization"), "");
}

TEST_F(HttpTest, RefusedBeforeAnyRequest) {
    const auto at = [&](std::string url) { return [url](net::request& r) { r.url = url; }; };
    const std::vector<std::pair<const char*, std::function<void(net::request&)>>> cases = {
        {"ftp", at("ftp://127.0.0.1:" + std::to_string(server.port()) + "/feed")},
        {"file", at("file:///etc/passwd")},
        {"javascript", at("javascript:alert(1)")},
        {"no scheme", at("127.0.0.1:" + std::to_string(server.port()) + "/feed")},
        {"empty", at("")},
        {"line break in a header", [](net::request& r) { r.headers = {{"X-Test", "a\r\nEvil: 1"}}; }},
        {"password decoding to a control character",
         at("http://reader:p%00ss@127.0.0.1:" + std::to_string(server.port()) + "/feed")},
        {"login for an address that is not http",
         [](net::request& r) {
             r.user = "reader";
             r.credentials_for = "ftp://127.0.0.1/";
         }},
        {"other method", [](net::request& r) { r.method = "DELETE"; }},
    };
    for (const auto& [name, adjust] : cases) {
        SCOPED_TRACE(name);
        auto req = get("/feed");
        adjust(req);
        const auto res = net::perform(req);
        EXPECT_EQ(res.status, 0);
        EXPECT_FALSE(res.error.empty());
        EXPECT_FALSE(res.ok());
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, ConnectionRefusedGivesNoStatusAndNoSecret) {
    net::request req;
    req.url = "http://reader:hunter2@127.0.0.1:" + std::to_string(quillet::testing::closed_port()) + "/feed";
    req.password = tricky_password;
    req.user = "reader";
    const auto res = net::perform(req);
    EXPECT_EQ(res.status, 0);
    EXPECT_FALSE(res.error.empty());
    EXPECT_EQ(res.error.back(), '.');
    for (const std::string& secret : {std::string("hunter2"), tricky_password}) {
        EXPECT_EQ(res.error.find(secret), std::string::npos) << res.error;
        EXPECT_EQ(res.final_url.find(secret), std::string::npos) << res.final_url;
    }
}

// For each request a server saw from index `from` on: did it carry credentials.
std::vector<bool> authorized_since(const LoopbackServer& s, std::size_t from) {
    std::vector<bool> out;
    const auto log = s.requests();
    for (std::size_t i = from; i < log.size(); ++i) out.push_back(!log[i].header("Authorization").empty());
    return out;
}

TEST_F(HttpTest, CredentialsStayWithTheirOrigin) {
    LoopbackServer other;
    other.serve("/feed", "<rss/>");
    other.redirect("/to-first", 302, server.url("/feed"));
    server.redirect("/away", 302, other.url("/feed"));
    server.redirect("/there-and-back", 302, other.url("/to-first"));
    const std::string port = std::to_string(server.port());
    const std::string login_in_url = "http://reader:pw@127.0.0.1:" + port + "/feed";
    const struct {
        const char* name;
        std::string url;
        std::string credentials_for;
        std::vector<bool> authorized_here, authorized_there;  // per request each server saw
    } cases[] = {
        {"own origin by default", server.url("/feed"), "", {true}, {}},
        {"named origin", server.url("/feed"), server.url("/elsewhere?x=1"), {true}, {}},
        {"redirected away", server.url("/away"), "", {true}, {false}},
        {"away and back", server.url("/there-and-back"), "", {true, true}, {false}},
        {"named: another port", server.url("/feed"), other.url("/"), {false}, {}},
        {"named: another host", server.url("/feed"), "http://localhost:" + port + "/", {false}, {}},
        {"named: https", server.url("/feed"), "https://127.0.0.1:" + port + "/", {false}, {}},
        {"starts at the other server", other.url("/feed"), server.url("/"), {}, {false}},
        {"starts elsewhere, sent to the origin", other.url("/to-first"), server.url("/"), {false}, {false}},
        {"written in the url", login_in_url, "", {true}, {}},
        {"written in the url, named elsewhere", login_in_url, other.url("/"), {false}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::request req;
        req.url = c.url;
        req.credentials_for = c.credentials_for;
        if (c.url != login_in_url) {
            req.user = "reader";
            req.password = tricky_password;
        }
        const std::size_t here = server.requests().size(), there = other.requests().size();
        const auto res = net::perform(req);
        EXPECT_TRUE(res.ok()) << res.error;
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(authorized_since(server, here), c.authorized_here);
        EXPECT_EQ(authorized_since(other, there), c.authorized_there);
    }
}

TEST_F(HttpTest, RequestHeaders) {
    auto req = get("/feed");
    req.user_agent = "QuilletRSS/3.8.2";
    req.headers = {{"X-Test", "one"}, {"Accept-Encoding", "br"}};
    EXPECT_TRUE(net::perform(req).ok());

    auto identity = get("/gz");
    identity.accept_encoding = std::nullopt;
    const auto raw = net::perform(identity);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].header("User-Agent"), "QuilletRSS/3.8.2");
    EXPECT_EQ(log[0].header("X-Test"), "one");
    EXPECT_NE(log[0].header("Accept-Encoding").find("gzip"), std::string::npos);  // ours, not the caller's
    EXPECT_EQ(log[1].header("Accept-Encoding"), "");
    // Asked for the identity, the caller gets the bytes as sent.
    ASSERT_GE(raw.body.size(), 2u);
    EXPECT_EQ(raw.body.substr(0, 2), "\x1f\x8b");
}

// A conditional header asks about its own address's answer: redirect hops go without
// it, the other headers stay, and a 304 is the final answer, not followed.
TEST_F(HttpTest, ConditionalHeadersStayWithTheirAddress) {
    server.serve_validated("/tagged", "<rss/>", "\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT");
    server.redirect("/to-tagged", 302, "/tagged");
    const struct {
        const char* path;
        int status;
        std::size_t asked;  // requests that carried the conditions
    } cases[] = {{"/tagged", 304, 1}, {"/to-tagged", 200, 1}, {"/old", 200, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto before = server.requests().size();
        auto req = get(c.path);
        req.headers = {{"X-Test", "one"},
                       {"If-None-Match", "\"v1\""},
                       {"If-Modified-Since", "Tue, 01 Dec 2026 10:00:00 GMT"}};
        const auto res = net::perform(req);
        EXPECT_TRUE(res.ok());
        EXPECT_EQ(res.status, c.status);
        if (c.status == 304) {
            EXPECT_EQ(res.body, "");
        }
        const auto log = server.requests();
        std::size_t asked = 0;
        for (auto i = before; i < log.size(); ++i) {
            EXPECT_EQ(log[i].header("X-Test"), "one");
            asked += !log[i].header("If-None-Match").empty() || !log[i].header("If-Modified-Since").empty();
        }
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(HttpTest, AnswerDetails) {
    auto req = get("/feed");
    req.accept_encoding = std::nullopt;
    const auto res = net::perform(req);
    EXPECT_EQ(res.content_type, "text/xml");
    EXPECT_EQ(res.content_length, 6);
    EXPECT_EQ(res.header("content-type"), "text/xml");
    for (const auto& [name, value] : res.headers)
        for (char c : name) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << name;
}

// Requests one after another, also from other threads, reuse one open connection, and
// a login sent on it stays with the request that carried it.
TEST_F(HttpTest, LaterRequestsReuseTheOpenConnection) {
    server.handle("/who", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::to_string(req.remote_port) + " " + req.get_header_value("Authorization"), "text/plain");
    });
    const auto ask = [&](bool with_login) {
        auto req = get("/who");
        if (with_login) {
            req.user = "reader";
            req.password = "pw";
        }
        return net::perform(req).body;
    };
    const std::string first = ask(true);
    const std::string port = first.substr(0, first.find(' '));
    EXPECT_NE(first.find("Basic "), std::string::npos);
    EXPECT_EQ(ask(false), port + " ");
    EXPECT_EQ(std::async(std::launch::async, [&] { return ask(false); }).get(), port + " ");
}

// Ten requests at once, as ten checks run, leave ten connections that the next ten
// take again: none is closed for want of room while the others are out.
TEST_F(HttpTest, TenRequestsAtOnceKeepTheirConnections) {
    constexpr int kAtOnce = 10;
    std::mutex mutex;
    std::condition_variable all_came;
    int waiting = 0;
    server.handle("/together", [&](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex);
        if (++waiting % kAtOnce == 0) all_came.notify_all();
        all_came.wait_for(lock, std::chrono::seconds(5), [&] { return waiting % kAtOnce == 0; });
        res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    std::set<std::string> ports;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::future<std::string>> answers;
        for (int i = 0; i < kAtOnce; ++i)
            answers.push_back(std::async(std::launch::async, [&] { return net::perform(get("/together")).body; }));
        for (auto& answer : answers) ports.insert(answer.get());
    }
    EXPECT_EQ(ports.size(), static_cast<std::size_t>(kAtOnce));
}

TEST_F(HttpTest, StalledAnswerEnds) {
    server.stall("/stall");
    std::atomic<bool> give_up{false};
    const std::vector<std::pair<const char*, std::function<void(net::request&)>>> cases = {
        {"low-speed limit", [](net::request& r) { r.low_speed_time_s = 1; }},
        {"total time-out",
         [](net::request& r) {
             r.low_speed_time_s = 0;
             r.total_timeout_s = 1;
         }},
        {"caller aborts", [&](net::request& r) { r.should_abort = [&] { return give_up.load(); }; }},
    };
    for (const auto& [name, adjust] : cases) {
        SCOPED_TRACE(name);
        auto req = get("/stall");
        req.total_timeout_s = 10;  // so a broken limit fails the test instead of hanging it
        adjust(req);
        const auto start = Clock::now();
        std::jthread aborter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            give_up = true;
        });
        const auto res = net::perform(req);
        aborter.join();
        give_up = false;
        EXPECT_EQ(res.status, 200);  // the headers came
        EXPECT_FALSE(res.error.empty());
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    }
}

TEST_F(HttpTest, SlowTransferEndsBelowItsThreshold) {
    // 240 bytes/s; libcurl judges the speed once a second, so the aborted one may run 3 s.
    server.trickle("/trickle", std::string(600, 'x'), 12, 50);
    server.trickle("/trickle-long", std::string(1200, 'x'), 12, 50);
    const auto fetch_with_threshold = [this](std::string path, long bytes_per_s, long over_s) {
        return std::async(std::launch::async, [this, path, bytes_per_s, over_s] {
            auto req = get(path);
            req.low_speed_time_s = over_s;
            req.low_speed_bytes_per_s = bytes_per_s;
            req.total_timeout_s = 10;
            return net::perform(req);
        });
    };
    // Side by side, as each takes seconds.
    auto under = fetch_with_threshold("/trickle-long", 1024, 1);
    // Judged over 3 s, so a busy machine's pause of a second does not end it.
    auto over = fetch_with_threshold("/trickle", 60, 3);

    const auto aborted = under.get();
    EXPECT_EQ(aborted.status, 200);
    EXPECT_NE(aborted.error.find("slow"), std::string::npos) << aborted.error;
    const auto finished = over.get();
    EXPECT_TRUE(finished.ok()) << finished.error;
    EXPECT_EQ(finished.body, std::string(600, 'x'));
}

TEST_F(HttpTest, BodyStreamsInPieces) {
    const std::string body = "0123456789abcdefghijklmnopqrstuvwxyz!?";
    server.trickle("/slow", body, 10, 20);
    server.redirect("/slow-moved", 302, "/slow");

    auto req = get("/slow-moved");  // the redirect's own body must not reach on_chunk
    std::vector<std::string> chunks;
    req.on_chunk = [&](std::string_view c) {
        chunks.emplace_back(c);
        return true;
    };
    const auto whole = net::perform(req);
    EXPECT_TRUE(whole.ok()) << whole.error;
    EXPECT_EQ(whole.body, "");
    EXPECT_GE(chunks.size(), 2u);
    std::string joined;
    for (const auto& c : chunks) joined += c;
    EXPECT_EQ(joined, body);

    chunks.clear();
    req.on_chunk = [&](std::string_view c) {
        chunks.emplace_back(c);
        return false;
    };
    const auto stopped = net::perform(req);
    EXPECT_EQ(stopped.status, 200);
    EXPECT_NE(stopped.error.find("stopped"), std::string::npos) << stopped.error;
    EXPECT_EQ(chunks.size(), 1u);
}

// The final answer's head arrives once, after the redirects and before any body,
// and refusing it stops the transfer with nothing of the body read.
TEST_F(HttpTest, AnswerHeadComesBeforeItsBody) {
    auto req = get("/old");
    req.accept_encoding = std::nullopt;  // the length as served
    std::vector<std::string> events;
    req.on_headers = [&](int status, const std::vector<std::pair<std::string, std::string>>& headers) {
        std::string length;
        for (const auto& [name, value] : headers)
            if (name == "content-length") length = value;
        events.push_back(std::to_string(status) + " " + length);
        return true;
    };
    req.on_chunk = [&](std::string_view c) {
        events.emplace_back(c);
        return true;
    };
    const auto passed = net::perform(req);
    EXPECT_TRUE(passed.ok()) << passed.error;
    EXPECT_EQ(events, (std::vector<std::string>{"200 6", "<rss/>"}));

    events.clear();
    req.url = server.url("/missing");
    req.on_headers = [&](int status, const auto&) {
        events.push_back(std::to_string(status));
        return status / 100 == 2;
    };
    const auto refused = net::perform(req);
    EXPECT_EQ(refused.status, 404);
    EXPECT_NE(refused.error.find("stopped"), std::string::npos) << refused.error;
    EXPECT_EQ(events, std::vector<std::string>{"404"});
}

// The addresses this layer records and sends are cleaned by the shared helper.
TEST(WithoutUserinfo, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://u:p@host/x", "http://host/x"},
        {"https://u:p%40@host:8080/p?q=a@b", "https://host:8080/p?q=a@b"},
        {"http://a@b@host/", "http://host/"},
        {"http://host/path@x", "http://host/path@x"},
        {"http://host?x=u:p@y", "http://host?x=u:p@y"},
        {"user:pw@host/feed", "user:pw@host/feed"},  // no scheme, no authority
        {"http://host", "http://host"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(quillet::text::without_userinfo(in), out) << in;
}

TEST(CredentialsIn, Table) {
    const struct {
        const char* address;
        std::optional<net::credentials> expected;
    } cases[] = {
        {"http://bob:p%40ss@host/feed", net::credentials{"bob", "p@ss"}},
        {"https://bob:a%3Ab%2Fc@host:8443/x", net::credentials{"bob", "a:b/c"}},
        {"http://b%40b%3A@host/", net::credentials{"b@b:", ""}},
        {"http://bob:@host/", net::credentials{"bob", ""}},
        {"http://:token@host/", net::credentials{"", "token"}},
        {"http://host/feed?next=a:b@c", std::nullopt},
        {"http://host/feed", std::nullopt},
        {"ftp://bob:pw@host/", std::nullopt},
        {"bob:pw@host/feed", std::nullopt},
        {"http://bob:p%00ss@host/", std::nullopt},  // not an address perform takes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto found = net::credentials_in(c.address);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (!found) continue;
        EXPECT_EQ(found->user, c.expected->user);
        EXPECT_EQ(found->password, c.expected->password);
    }
}

}  // namespace
