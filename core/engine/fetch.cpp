/*
 * Fetches one feed document over HTTP and turns the answer into a parsed feed, leaving out the
 * parse when the answer matches the saved one. A request with the saved validators can end early
 * in a 304; otherwise the digest of the answer is compared with the saved digest. Both ways hand
 * back the facts that a later fetch takes as its saved ones, while a transfer that breaks off
 * yields none.
 */
#include "core/engine/fetch.h"

#include "core/feedparser/feedparser.h"
#include "core/net/http.h"
#include "core/updater/sha256.h"

namespace quillet {

namespace {
constexpr std::size_t kMaxEntries = 10000;
// A feed that trickles must not hold a worker that other feeds wait for.
constexpr long kMaxFetchSeconds = 120;
constexpr long kSlowBytesPerSecond = 1024;

// The status is the one filed, 301 or 302 after redirects, not the final answer's. A change to
// this layout stops saved digests from matching, so those feeds are parsed again.
std::string answer_digest(int status, const net::response& answer) {
    updater::sha256 digest;
    digest.add(std::to_string(status) + "\n" + answer.final_url + "\n" + answer.content_type + "\n");
    digest.add(answer.body);
    return digest.hex_digest();
}

// The saved answer's validators, when the server may be asked whether it changed.
bool asks_if_changed(const feed_fetch& what) {
    const answer_facts& saved = what.saved;
    return !saved.digest.empty() && (!saved.etag.empty() || !saved.last_modified.empty()) &&
           what.url == what.saved_from;
}

void ask_if_changed(const answer_facts& saved, net::request& req) {
    if (!saved.etag.empty()) req.headers.emplace_back("If-None-Match", saved.etag);
    if (!saved.last_modified.empty()) req.headers.emplace_back("If-Modified-Since", saved.last_modified);
}
}  // namespace

fetched_feed fetch_feed(const feed_fetch& what) {
    net::request req;
    req.url = what.url;
    req.user = what.user;
    req.password = what.password;
    req.credentials_for = what.credentials_for;
    req.user_agent = "QuilletRSS/" + what.version;
    req.max_body_bytes = kMostFeedBytes;
    req.total_timeout_s = kMaxFetchSeconds;
    req.low_speed_bytes_per_s = kSlowBytesPerSecond;
    req.low_speed_time_s = what.stall_seconds;
    req.should_abort = [stop = what.stop] { return stop.stop_requested(); };
    const bool conditional = asks_if_changed(what);
    if (conditional) ask_if_changed(what.saved, req);
    const net::response answer = net::perform(req);
    fetched_feed out;
    out.too_large = answer.too_large;
    parsed_feed& f = out.feed;
    out.transfer_failed = !answer.ok();
    if (answer.status == 0) {
        f.bozo = true;
        f.bozo_exception = answer.error.empty() ? "No answer from the server." : answer.error;
        return out;
    }
    // Redirect hops go without the validators, so only a direct answer can be about them.
    if (conditional && answer.ok() && answer.status == 304 && answer.redirects.empty()) {
        // A 304 brings no body to digest, so the saved facts are carried over and the next fetch
        // can ask again.
        out.facts = what.saved;
        out.unchanged = true;
        f.href = answer.final_url;
        f.status = 200;  // as the whole answer from this address would have been filed
        return out;
    }
    // Ends at the first hop that is not permanent: 301, 302, 301 gives the first hop's location.
    for (const auto& hop : answer.redirects) {
        if (hop.status != 301 && hop.status != 308) break;
        out.moved_to = hop.location;
    }
    // Hops 302, 301 leave moved_to empty and file 302; hops 301, 302 file 301.
    const int status = answer.redirects.empty() ? answer.status : out.moved_to.empty() ? 302 : 301;
    if (answer.ok()) {
        out.facts = {answer_digest(status, answer), answer.header("etag"), answer.header("last-modified")};
        out.unchanged = !what.saved.digest.empty() && out.facts.digest == what.saved.digest;
        if (!out.unchanged) f = feedparser::parse(answer.body, {answer.final_url, answer.content_type, kMaxEntries});
    } else {
        f.bozo = true;
        f.bozo_exception = answer.error;
    }
    // Set after the parse, whose result replaces the whole of f.
    f.href = answer.final_url;
    f.status = status;
    return out;
}

}  // namespace quillet
