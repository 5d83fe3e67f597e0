/*
 * Runs a feed check from claiming the record to saving the new parse. update_feed puts a handle on
 * the record and starts a worker, in which loadfeed chooses an address, fetches the document,
 * files status, type and parse, announces new content and saves it. Records are reached by key
 * through g.feeds, and an update that finds no record ends the check early. A fetch without any
 * answer leaves the status empty, which retrieve turns into an exception, so the later steps can
 * rely on a status.
 */
#include "core/wxf.h"

#include "core/feedparser/feedparser.h"
#include "core/net/http.h"
#include "core/net/psl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace quillet::wxf {

namespace {
constexpr int kMaxThreads = 10;  // the window thread and every worker count
constexpr std::size_t kMaxFeedBytes = 50u << 20;
constexpr long kMaxFetchSeconds = 300;  // a document that trickles for ever still ends
const char* kRetrievalFailed = "Failed to update at feed retrieval stage.";

// The name a check thread carries: a domain for feeds still named by their address.
std::string feed_name(const feed_record& r) {
    // A search from position 0 for a match at 0 only, so this is a prefix test.
    return r.show_as.rfind("http", 0) == 0 ? domain_label(r.key) : r.show_as;
}

// True while the record is still filed; a check stops quietly once its feed is gone.
bool set(const std::string& key, const std::function<void(feed_record&)>& fn) { return g.feeds.update(key, fn); }

void end_with(const std::string& key, const std::string& message) {
    set(key, [&](feed_record& r) { r.last_update_msg = message; });
}

// The HEAD test: an earlier final address that still answers is fetched instead of the key.
std::string fetch_address(const feed_record& r) {
    if (!r.feed || r.feed->href.empty()) return r.key;
    net::request head;
    head.url = r.feed->href;
    head.method = "HEAD";
    // Redirects stay unfollowed so that the test sees the stored address's own answer, not that of
    // a page it leads to.
    head.follow_redirects = false;
    head.total_timeout_s = 30;
    const auto answer = net::perform(head);
    return answer.ok() && answer.status > 0 && answer.status < 399 ? r.feed->href : r.key;
}

struct retrieval {
    parsed_feed result;
    std::string key;  // the feed's key after a permanent move
};

// A permanent move files the record under its new address. A record already filed
// there is the user's own feed: it is kept and the moved one is dropped.
std::string move_record(const std::string& from, const std::string& to) {
    // Held across the read, the erase and the put, so code that takes g.mu never finds the feed
    // missing between its two keys. If the record is already gone, the old key is returned and the
    // caller's next update ends the check.
    std::lock_guard lock(g.mu);
    auto record = g.feeds.get(from);
    if (!record) return from;
    g.feeds.erase(from);
    if (!g.feeds.contains(to)) {
        record->key = to;
        g.feeds.put(std::move(*record));
    }
    return to;
}

// Needs a result with a status, which retrieve guarantees. It may change that status, so the
// caller copies the result into the record only afterwards.
void record_status_and_type(feed_record& r, parsed_feed& result) {
    r.status = *result.status;
    if (!r.type) {
        result.status = 404;  // records of older versions wait for the store upgrade
    } else {
        const std::string category = trackdown_type(result);
        // The type changes only into or out of "error": a "favorite" whose document looks like a
        // "podcast" stays "favorite", while an "error" feed that parses again becomes "rss" or
        // "podcast".
        if (*r.type != category && (*r.type == "error" || category == "error")) r.type = category;
    }
    const int st = *result.status;
    // Comes last so that these answers win over whatever the document itself suggested.
    if (st == 404 || st == 403 || st == 401 || st == 503) r.type = "error";
}

// New content: notification, newest title, recent list, sound and the unseen mark.
void announce(const std::string& key, const parsed_feed& result) {
    // The caller must have made sure that there is at least one entry. Only this first title is
    // compared with the stored one, so several new entries give one announcement.
    const auto& first = result.entries->front();
    const std::string title = entry_title(first).value_or("");
    // A copy, so that the notification and the sound run without g.mu held.
    const settings s = g.settings_copy();
    std::optional<feed_record> r = g.feeds.get(key);
    if (!r || r->last_ep == title) return;
    if ((r->type == "favorite" && s.windows_notes == "On Favorite feeds only.") || s.windows_notes == "Every feed.")
        show_note(r->show_as, result.href);
    {
        std::lock_guard lock(g.mu);
        if (!set(key, [&](feed_record& rec) { rec.last_ep = title; })) return;
        auto& recent = g.s.recentlist;
        recent.push_back({channel_title(result).value_or("") + ": " + title, key});
        // New items go to the end and the oldest are cut from the front: with 12 items and a limit
        // of 10, the first two go. A negative limit counts as 0 and empties the list.
        const auto keep = static_cast<std::size_t>(std::max<long long>(0, g.s.stored_recent));
        if (recent.size() > keep) recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(keep));
    }
    if (s.feedupdated != "none") g.play(s.feedupdated);
    set(key, [](feed_record& rec) { rec.unseen = true; });
}
}  // namespace

namespace {
struct fetched {
    parsed_feed feed;
    std::string moved_to;  // where the leading permanent redirects lead, when there are any
};

// The status of a redirected fetch is that of its first redirect: 301 for a permanent one, else 302.
fetched fetch(const std::string& url, const std::string& user, const std::string& password) {
    net::request req;
    req.url = url;
    req.user = user;
    req.password = password;
    req.user_agent = "QuilletRSS/" + g.version;
    req.max_body_bytes = kMaxFeedBytes;
    req.total_timeout_s = kMaxFetchSeconds;
    const net::response answer = net::perform(req);
    fetched out;
    parsed_feed& f = out.feed;
    // No answer at all: the status stays empty, unlike an HTTP error, which keeps its number.
    if (answer.status == 0) {
        f.bozo = true;
        f.bozo_exception = answer.error.empty() ? "No answer from the server." : answer.error;
        return out;
    }
    if (answer.ok()) {
        f = feedparser::parse(answer.body, {answer.final_url, answer.content_type});
    } else {
        f.bozo = true;
        f.bozo_exception = answer.error;
    }
    // Set after the parse, whose assignment replaces the whole feed and would wipe both values.
    f.href = answer.final_url;
    f.status = answer.status;
    // Stops at the first hop that is not permanent. For a 301 to A followed by a 302 to B, the
    // feed moves to A, since B is only a temporary place.
    for (const auto& hop : answer.redirects) {
        if (hop.status != 301 && hop.status != 308) break;
        out.moved_to = hop.location;
    }
    if (!answer.redirects.empty()) f.status = out.moved_to.empty() ? 302 : 301;
    return out;
}
}  // namespace

double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

parsed_feed fetch_feed(const std::string& url, const std::string& user, const std::string& password) {
    return fetch(url, user, password).feed;
}

namespace {
// A permanent move is fetched again at its new address and followed when that answers 200.
retrieval retrieve(const std::string& key, const std::string& address, const std::string& user,
                   const std::string& password) {
    fetched first = fetch(address, user, password);
    retrieval out{std::move(first.feed), key};
    if (out.result.status == 301) {
        // The second fetch reports 301 or 302 if it is redirected again; the record then keeps its
        // old key.
        out.result = fetch(first.moved_to, user, password).feed;
        if (out.result.status == 200) out.key = move_record(key, first.moved_to);
    }
    const bool redirected = out.result.status == 301 || out.result.status == 302;
    // Second try over https for an incomplete document whose plain http address was redirected to
    // https. A feed just moved has status 200 and never gets here, so the key needs no change.
    if (!is_complete(out.result) && address.find("https:") == std::string::npos && redirected &&
        out.result.href.find("https:") != std::string::npos && address.rfind("http:", 0) == 0) {
        out.result = fetch_feed("https:" + address.substr(5), user, password);
        titles(out.result);
    }
    if (!out.result.status) throw error(out.result.bozo_exception);
    return out;
}
}  // namespace

void update_feed(const std::string& key) {
    // Returning before the record is touched leaves its due time as it was, so a later call can
    // try again.
    if (1 + g.live_workers.load() > kMaxThreads) return;
    auto handle = std::make_shared<check_handle>();
    bool claimed = false;
    set(key, [&](feed_record& r) {
        // The test and the claim share one update call, and the handle is stored before the worker
        // starts.
        if (r.checking()) return;  // one check of a feed at a time
        handle->name = "Quillet rSS fetcher for " + feed_name(r);
        r.thread = handle;
        claimed = true;
    });
    if (!claimed) return;
    start_worker(handle->name, [key, handle] {
        // The destructor marks the handle done on each way out of the worker, including an
        // exception from loadfeed.
        struct finish {
            std::shared_ptr<check_handle> h;
            ~finish() { h->done = true; }
        } guard{handle};
        loadfeed(key);
    });
}

void loadfeed(const std::string& key) {
    auto record = g.feeds.get(key);
    if (!record) return;
    const auto drop_thread = [](feed_record& r) { r.thread.reset(); };
    std::string address, user, password;
    try {
        address = fetch_address(*record);
        if (record->login) {
            user = record->login->user;
            password = enc(record->login->stored_password);
        }
    } catch (const std::exception&) {
        // Wait a minute before the next try, or the heartbeat would retry every second.
        set(key, [&](feed_record& r) {
            r.last_update_msg = "Failed to update at url construction phase.";
            if (!r.noupdate) r.last_check = now() + 60;
            drop_thread(r);
        });
        return;
    }
    if (!set(key, [&](feed_record& r) {
            // Despite its name, last_check holds the time the next check is due. It is moved on
            // before the fetch, so a slow or failing server also waits the full interval: with a
            // checklimit of 3600 the feed is due again in an hour.
            if (!r.noupdate) r.last_check = now() + static_cast<double>(r.checklimit);
        }))
        return;

    retrieval got;
    try {
        got = retrieve(key, address, user, password);
    } catch (const std::exception&) {
        set(key, [&](feed_record& r) {
            r.last_update_msg = kRetrievalFailed;
            drop_thread(r);
        });
        return;
    }
    // From here on the record must be reached by this key, as the fetch may have moved it.
    const std::string& k = got.key;
    parsed_feed& result = got.result;
    const bool complete = is_complete(result);
    const bool has_entries = result.entries && !result.entries->empty();
    // Fills in missing titles before the result is copied into the record, announced and saved, so
    // all three see the same ones.
    if (has_entries) titles(result);
    if (!set(k, [&](feed_record& r) {
            record_status_and_type(r, result);
            if (has_entries) r.feed = std::make_shared<const parsed_feed>(result);
        }))
        return;

    try {
        if (complete && has_entries) announce(k, result);
        g.refresh = 1;
    } catch (const std::exception&) {
        set(k, [&](feed_record& r) {
            r.last_update_msg =
                "Failed to update at feed finalisation stage. You may be able to fix this by: *disabling feed update "
                "sounds. *disabling windows notifications.";
            drop_thread(r);
        });
        return;
    }
    // Ends the claim before the disk write. If the feed was removed meanwhile, nothing is saved.
    if (!set(k, drop_thread)) return;
    bool saved = true;
    try {
        // A document without entries never replaces the cached parse of the last good check.
        savefeed(k, has_entries ? &result : nullptr);
    } catch (const std::exception&) {
        saved = false;
        end_with(k,
                 "Failed to update at feed saving. You are up to date, but when you restart the feed will need to be "
                 "updated.");
    }
    set(k, [&](feed_record& r) {
        r.last_update = date_text(std::time(nullptr));
        // After a failed save the message written in the handler above must stand.
        if (saved) r.last_update_msg = complete ? "Success!" : kRetrievalFailed;
    });
}

std::string trackdown_type(const parsed_feed& f) {
    if (!f.entries || !f.feed || !channel_title(f)) return "error";
    if (f.entries->empty()) return "rss";
    // Only the first entry decides. The extension may stand anywhere in the link, so "a.mp3?x=1"
    // counts, but the match is case-sensitive.
    for (const auto& link : entry_links(f.entries->front())) {
        if (link.href.empty()) continue;
        for (const char* ext : {".mp3", ".wav", ".ogg"})
            if (link.href.find(ext) != std::string::npos) return "podcast";
    }
    return "rss";
}

parsed_feed& titles(parsed_feed& f) {
    if (!f.entries) return f;
    const std::size_t n = f.entries->size();
    // Numbers count down to 1 at the last entry: three untitled entries become "Item 3", "Item 2"
    // and "Item 1". An entry added at the front then leaves the older numbers unchanged.
    for (std::size_t i = 0; i < n; ++i) {
        auto& e = (*f.entries)[i];
        if (!entry_title(e)) e["title"] = "Item " + std::to_string(n - i);
    }
    return f;
}

void show_note(const std::string& name, const std::string& link) {
    // A failing notification is swallowed so that the rest of the check still runs.
    try {
        if (g.hooks.notify)
            g.hooks.notify(name + " has updates.", "The feed, " + name + " has just been updated and has new content.",
                           link);
    } catch (...) {
    }
}

// The result is in milliseconds. A feed due in 4.2 seconds gives 4200, one due in under a second
// or overdue gives 700, and an empty table gives the general check interval.
double next_feed_in() {
    double earliest = std::numeric_limits<double>::infinity();
    g.feeds.for_each([&](const feed_record& r) { earliest = std::min(earliest, r.last_check); });
    if (std::isinf(earliest)) return static_cast<double>(g.setting(&settings::checklimit)) * 1000;
    double remaining = earliest - now();
    if (remaining < 1) remaining = 0.7;
    return remaining * 1000;
}

std::string date_text(std::time_t when) {
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    std::tm t{};
    localtime_r(&when, &t);
    const int d = t.tm_mday;
    // 11, 12 and 13 fall through to "th", so the 21st is "21st" but the 12th is "12th".
    const char* suffix = (d == 1 || d == 21 || d == 31) ? "st" : (d == 2 || d == 22) ? "nd" : (d == 3 || d == 23) ? "rd" : "th";
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(months[t.tm_mon]) + " " + std::to_string(d) + suffix + ", " + std::to_string(1900 + t.tm_year) +
           " at " + clock;
}

}  // namespace quillet::wxf
