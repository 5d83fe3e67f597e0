// Stand-ins on loopback for the podcast directory and the feed search service. The
// directory answers only requests that carry its authentication as the real one
// checks it (anything else gets 401); both keep what they were asked, decoded.
#pragma once

#include "core/discovery/directory.h"
#include "loopback_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quillet::testing {

using form = std::vector<std::pair<std::string, std::string>>;

// Undoes form encoding: '+' becomes a space and %XX the byte it names, so "a%26b+c" gives "a&b c".
// A '%' with fewer than two characters after it is kept as it stands.
inline std::string percent_decoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

// The fields of a urlencoded body, in their order.
inline form form_of(const std::string& body) {
    form out;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        // Fields are split before they are decoded, so an encoded '&' or '=' stays inside its
        // value: "a=1&b=x%26y&c" gives (a, 1), (b, x&y) and (c, empty). Repeated names are kept,
        // each as its own pair.
        const std::string field = body.substr(start, end - start);
        const std::size_t eq = field.find('=');
        out.emplace_back(percent_decoded(field.substr(0, eq)),
                         eq == std::string::npos ? "" : percent_decoded(field.substr(eq + 1)));
        start = end + 1;
    }
    return out;
}

// A routed request comes to answer(), which checks it with authenticated(), records it and sends
// what answers() last set for the path. The lock covers the bodies, the calls and the refused
// count, which the test and the library's threads both touch.
class DirectoryServer {
public:
    static constexpr const char* kKey = "ABCDEFGHIJKLMNOPQRST";
    static constexpr const char* kSecret = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";

    struct call {
        std::string path;  // below /api/1.0
        form fields;
    };

    DirectoryServer() {
        // Routes are added in the constructor's body, when every member exists, because the server
        // is already listening by then. LoopbackServer matches whole paths, so any other path gets
        // its 404 and is neither checked nor counted here.
        for (const char* path : {"/search/byterm", "/podcasts/trending", "/episodes/random", "/podcasts/byfeedid"})
            server.handle(std::string("/api/1.0") + path,
                          [this, path](const httplib::Request& req, httplib::Response& res) { answer(path, req, res); });
    }

    std::string base() const { return server.url(""); }

    // What the path answers from now on.
    void answers(const std::string& path, std::string body, int status = 200) {
        std::lock_guard lock(mu_);
        // The key is one of the constructor's four paths, without /api/1.0; a body stored under
        // anything else is never sent.
        bodies_[path] = {std::move(body), status};
    }
    std::vector<call> calls() const {
        std::lock_guard lock(mu_);
        return calls_;
    }
    int refused() const {
        std::lock_guard lock(mu_);
        return refused_;
    }

    LoopbackServer server;

private:
    static bool authenticated(const httplib::Request& req) {
        const std::string date = req.get_header_value("X-Auth-Date");
        // Digits only, so std::stoll below meets neither text nor a sign.
        if (date.empty() || date.find_first_not_of("0123456789") != std::string::npos) return false;
        const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        // The date may be up to 299 seconds off either way; 300 is refused. The expected
        // Authorization comes from discovery::directory_authorization itself, so the check proves
        // that key, secret and date belong together, not that the formula is right. The method is
        // tested because LoopbackServer passes on GET, PUT and DELETE too.
        return std::llabs(std::stoll(date) - now) < 300 && req.get_header_value("X-Auth-Key") == kKey &&
               req.get_header_value("Authorization") == discovery::directory_authorization(kKey, kSecret, date) &&
               req.get_header_value("User-Agent").rfind("QuilletRSS/", 0) == 0 && req.method == "POST" &&
               req.get_header_value("Content-Type") == "application/x-www-form-urlencoded";
    }

    void answer(const std::string& path, const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu_);
        if (!authenticated(req)) {
            ++refused_;
            res.status = 401;
            res.set_content(R"({"status":"false","description":"Authorization header not found"})", "application/json");
            return;
        }
        // Recorded before the body is looked up: an accepted request shows in calls() even when no
        // body was set and it gets 404. A refused one only raises the count.
        calls_.push_back({path, form_of(req.body)});
        const auto found = bodies_.find(path);
        if (found == bodies_.end()) {
            res.status = 404;
            return;
        }
        res.status = found->second.second;
        res.set_content(found->second.first, "application/json");
    }

    mutable std::mutex mu_;
    std::map<std::string, std::pair<std::string, int>> bodies_;
    std::vector<call> calls_;
    int refused_ = 0;
};

// Until answers() is called it replies 200 with an empty result list. No credentials are checked,
// and a request without a query parameter is recorded as an empty string.
class FeedSearchServer {
public:
    FeedSearchServer() {
        server.handle("/v3/search/feeds/", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu_);
            queries_.push_back(req.get_param_value("query"));
            res.status = status_;
            res.set_content(body_, "application/json");
        });
    }

    std::string base() const { return server.url(""); }
    void answers(std::string body, int status = 200) {
        std::lock_guard lock(mu_);
        body_ = std::move(body);
        status_ = status;
    }
    // The query values asked for, decoded.
    std::vector<std::string> queries() const {
        std::lock_guard lock(mu_);
        return queries_;
    }

    LoopbackServer server;

private:
    mutable std::mutex mu_;
    std::string body_ = R"({"results":[]})";
    int status_ = 200;
    std::vector<std::string> queries_;
};

}  // namespace quillet::testing
