#include "core/engine/feed_checker.h"

#include "core/engine/fetch.h"
#include "core/net/http.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "core/store/feed_store.h"
#include "core/store/passwords.h"
#include "core/store/store_error.h"
#include "core/text/scope_guard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet {

namespace {
const char* kRetrievalFailed = "Failed to update at feed retrieval stage.";

// The HEAD test: an earlier final address that still answers is fetched instead of the key.
std::string fetch_address(const feed_record& r, const std::stop_token& stop) {
    if (!r.feed || r.feed->href.empty()) return r.key;
    net::request head;
    head.url = r.feed->href;
    head.method = "HEAD";
    head.follow_redirects = false;
    head.total_timeout_s = 30;
    head.should_abort = [stop] { return stop.stop_requested(); };
    const auto answer = net::perform(head);
    return answer.ok() && answer.status > 0 && answer.status < 399 ? r.feed->href : r.key;
}

struct retrieval {
    parsed_feed result;
    std::string key;  // the feed's key after a permanent move
};

}  // namespace

std::string move_record(app_state& state, const std::string& from, const std::string& to) {
    if (state.feeds.rekey(from, to)) return to;
    const auto dropped = state.feeds.get(from);
    const auto kept = state.feeds.get(to);
    state.feeds.erase(from);
    if (dropped && kept && folder_name(*dropped) != folder_name(*kept))
        retire_feed_folder(feed_folder(state.save_path(), *dropped));
    return to;
}

namespace {
// A permanent move is fetched again at its new address and followed when that answers 200.
retrieval retrieve(app_state& state, const std::string& key, feed_fetch what) {
    const std::string address = what.url;
    fetched_feed first = fetch_feed(what);
    retrieval out{std::move(first.feed), key};
    if (out.result.status == 301) {
        what.url = first.moved_to;
        out.result = fetch_feed(what).feed;
        if (out.result.status == 200) out.key = move_record(state, key, first.moved_to);
    }
    const bool redirected = out.result.status == 301 || out.result.status == 302;
    if (!is_complete(out.result) && redirected && out.result.href.rfind("https:", 0) == 0 &&
        address.rfind("http:", 0) == 0) {
        what.url = "https:" + address.substr(5);
        out.result = fetch_feed(what).feed;
    }
    if (!out.result.status) throw store_error(out.result.bozo_exception);
    return out;
}

void file_status_and_category(feed_record& r, const parsed_feed& result, int answered_status) {
    r.http_status = answered_status;
    if (r.category) {
        const std::string found = feed_category(result);
        if (*r.category != found && (*r.category == "error" || found == "error")) r.category = found;
    }
    if (answered_status == 404 || answered_status == 403 || answered_status == 401 || answered_status == 503)
        r.category = "error";
}

check_event event_of(check_event::kind what, const feed_record& r, std::string message) {
    check_event e;
    e.what = what;
    e.feed_key = r.key;
    e.feed_name = r.display_name;
    e.category = r.category.value_or("");
    e.message = std::move(message);
    return e;
}

void fail(app_state& state, const std::string& key, const std::string& message,
          const std::function<void(feed_record&)>& also = {}) {
    std::optional<check_event> event;
    state.feeds.update(key, [&](feed_record& r) {
        r.last_check_result = message;
        if (also) also(r);
        event = event_of(check_event::kind::failed, r, message);
    });
    if (event) state.events.push(std::move(*event));
}
}  // namespace

std::string feed_short_name(const feed_record& record) {
    return record.display_name.rfind("http", 0) == 0 ? domain_label(record.key) : record.display_name;
}

void start_check(app_state& state, const std::string& key) {
    std::string name;
    const bool claimed = state.feeds.update(key, [&](feed_record& r) {
        if (r.check_running) return;
        r.check_running = true;
        name = "Quillet rSS fetcher for " + feed_short_name(r);
    });
    if (!claimed || name.empty()) return;
    const bool started = state.workers.try_start(
        name, [&state, key](std::stop_token stop) { check_feed(state, key, stop); }, kMaxWorkers);
    if (!started) state.feeds.update(key, [](feed_record& r) { r.check_running = false; });
}

void check_feed(app_state& state, const std::string& key, std::stop_token stop) {
    std::string current_key = key;
    const scope_guard done([&] { state.feeds.update(current_key, [](feed_record& r) { r.check_running = false; }); });
    const auto record = state.feeds.get(key);
    if (!record) return;

    feed_fetch what;
    what.version = state.run.version;
    what.credentials_for = key;
    what.stop = stop;
    try {
        what.url = fetch_address(*record, stop);
        if (record->login) {
            what.user = record->login->user;
            what.password = read_password(record->login->stored_password);
        }
    } catch (const std::exception&) {
        // A minute before the next try, or the heartbeat would retry every second.
        fail(state, key, "Failed to update at url construction phase.", [](feed_record& r) {
            if (!r.blocked) r.next_check_due = epoch_seconds() + 60;
        });
        return;
    }
    if (!state.feeds.update(key, [](feed_record& r) {
            if (!r.blocked) r.next_check_due = epoch_seconds() + static_cast<double>(r.check_interval);
        }))
        return;

    retrieval got;
    try {
        got = retrieve(state, key, what);
    } catch (const std::exception&) {
        fail(state, key, kRetrievalFailed);
        return;
    }
    current_key = got.key;
    parsed_feed& result = got.result;
    const int answered_status = *result.status;
    const bool complete = is_complete(result);
    // A result that is no feed never replaces the parse of the last good check.
    const bool is_feed = result.feed.has_value() && result.entries.has_value();
    const auto known = state.feeds.get(current_key);
    if (!known) return;
    if (!known->category) result.status = 404;  // records of older versions wait for the store upgrade
    name_untitled_entries(result);
    const std::string newest =
        complete && !result.entries->empty() ? entry_title(result.entries->front()).value_or("") : std::string();
    std::string channel = channel_title(result).value_or("");
    std::string link = result.href;
    // Made before the lock is taken: a large parse is never copied under it.
    const auto parse = is_feed ? std::make_shared<const parsed_feed>(std::move(result)) : nullptr;
    const parsed_feed& filed = parse ? *parse : result;

    bool news = false;
    std::string outcome = complete ? "Success!" : kRetrievalFailed;
    if (complete && filed.entries_cut)
        outcome += " The feed has more entries than can be kept: only the first " +
                   std::to_string(filed.entries->size()) + " were read.";
    check_event event;
    if (!state.feeds.update(current_key, [&](feed_record& r) {
            file_status_and_category(r, filed, answered_status);
            if (parse) r.feed = parse;
            if (complete && !filed.entries->empty() && r.newest_entry_title != newest) {
                news = true;
                r.newest_entry_title = newest;
                r.unseen = true;
            }
            r.last_check_date = check_date_text(std::time(nullptr));
            r.last_check_result = outcome;
            event = event_of(news ? check_event::kind::news : check_event::kind::checked, r, outcome);
        }))
        return;
    event.channel_title = std::move(channel);
    event.entry_title = newest;
    event.link = std::move(link);
    try {
        save_feed(state, current_key, parse.get());
    } catch (const std::exception&) {
        event.message =
            "Failed to update at feed saving. You are up to date, but when you restart the feed will need to be "
            "updated.";
        state.feeds.update(current_key, [&](feed_record& r) { r.last_check_result = event.message; });
    }
    state.events.push(std::move(event));
}

void name_untitled_entries(parsed_feed& f) {
    if (!f.entries) return;
    const std::size_t n = f.entries->size();
    for (std::size_t i = 0; i < n; ++i) {
        auto& e = (*f.entries)[i];
        if (!entry_title(e)) e["title"] = "Item " + std::to_string(n - i);
    }
}

double next_check_in_ms(const app_state& state) {
    double earliest = std::numeric_limits<double>::infinity();
    state.feeds.for_each([&](const feed_record& r) { earliest = std::min(earliest, r.next_check_due); });
    if (std::isinf(earliest)) return static_cast<double>(state.settings.get(&user_settings::check_interval)) * 1000;
    double remaining = earliest - epoch_seconds();
    if (remaining < 1) remaining = 0.7;
    return remaining * 1000;
}

std::string check_date_text(std::time_t when) {
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    std::tm t{};
    localtime_r(&when, &t);
    const int d = t.tm_mday;
    const char* suffix = (d == 1 || d == 21 || d == 31) ? "st" : (d == 2 || d == 22) ? "nd" : (d == 3 || d == 23) ? "rd" : "th";
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(months[t.tm_mon]) + " " + std::to_string(d) + suffix + ", " + std::to_string(1900 + t.tm_year) +
           " at " + clock;
}

}  // namespace quillet
