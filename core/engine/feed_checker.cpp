#include "core/engine/feed_checker.h"

#include "core/engine/fetch.h"
#include "core/net/http.h"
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
// When that address is the key, either answer leads to it.
std::string fetch_address(const feed_record& r, const std::stop_token& stop) {
    if (!r.feed || r.feed->href.empty() || r.feed->href == r.key) return r.key;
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
    fetched_feed got;
    std::string key;  // the feed's key after a permanent move
};

}  // namespace

std::string move_record(feed_store& store, const std::string& from, const std::string& to) {
    feed_table& feeds = store.feeds();
    if (feeds.rekey(from, to)) return to;
    const auto dropped = feeds.get(from);
    const auto kept = feeds.get(to);
    feeds.erase(from);
    if (dropped && kept && folder_name(*dropped) != folder_name(*kept))
        retire_feed_folder(feed_folder(store.root(), *dropped));
    return to;
}

namespace {
// A permanent move is fetched again at its new address and followed when that answers 200.
retrieval retrieve(feed_store& store, const std::string& key, feed_fetch what) {
    const std::string address = what.url;
    fetched_feed first = fetch_feed(what);
    retrieval out{std::move(first), key};
    if (out.got.feed.status == 301) {
        what.url = out.got.moved_to;
        const std::string moved_to = out.got.moved_to;
        out.got = fetch_feed(what);
        if (out.got.feed.status == 200) out.key = move_record(store, key, moved_to);
    }
    const bool redirected = out.got.feed.status == 301 || out.got.feed.status == 302;
    if (!out.got.unchanged && !is_complete(out.got.feed) && redirected &&
        out.got.feed.href.rfind("https:", 0) == 0 && address.rfind("http:", 0) == 0) {
        what.url = "https:" + address.substr(5);
        out.got = fetch_feed(what);
    }
    if (!out.got.feed.status) throw store_error(out.got.feed.bozo_exception);
    return out;
}

void file_status_and_category(feed_record& r, const std::string& found, int answered_status) {
    r.http_status = answered_status;
    if (r.category) {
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

void fail(const check_context& context, const std::string& key, const std::string& message,
          const std::function<void(feed_record&)>& also = {}) {
    std::optional<check_event> event;
    context.store.feeds().update(key, [&](feed_record& r) {
        r.last_check_result = message;
        if (also) also(r);
        event = event_of(check_event::kind::failed, r, message);
    });
    if (event) context.events.push(std::move(*event));
}

void save_or_tell(const check_context& context, const std::string& key, const parsed_feed* parse, check_event& event) {
    try {
        save_feed(context.store, key, parse);
    } catch (const std::exception&) {
        event.message =
            "Failed to update at feed saving. You are up to date, but when you restart the feed will need to be "
            "updated.";
        context.store.feeds().update(key, [&](feed_record& r) {
            r.last_check_result = event.message;
            r.saved_answer = {};  // "feed.dat" may not hold that answer's parse
        });
        // The record went to disk first, with that answer's facts: the next start must
        // not take the older "feed.dat" for it.
        try {
            save_feed(context.store, key, nullptr);
        } catch (const std::exception&) {
            // The record in memory is right, and the next save of it writes it.
        }
    }
    context.events.push(std::move(event));
}

// The answer is the one whose parse the record holds and "feed.dat" keeps: the record
// is filed as checked without parsing or saving the parse again. False when the record
// holds no parse any more, which then needs the whole check.
bool file_unchanged(const check_context& context, const std::string& key, const fetched_feed& got) {
    check_event event;
    bool filed = false;
    context.store.feeds().update(key, [&](feed_record& r) {
        if (!r.feed || r.saved_answer.digest != got.facts.digest) return;
        filed = true;
        r.saved_answer = got.facts;  // the server may give the same answer new validators
        file_status_and_category(r, feed_category(*r.feed), *got.feed.status);
        r.last_check_date = check_date_text(std::time(nullptr));
        r.last_check_result = "Success!";
        event = event_of(check_event::kind::checked, r, r.last_check_result);
    });
    if (!filed) return false;
    event.link = got.feed.href;
    save_or_tell(context, key, nullptr, event);
    return true;
}
}  // namespace

std::string feed_short_name(const feed_record& record) {
    return record.display_name.rfind("http", 0) == 0 ? domain_label(record.key) : record.display_name;
}

void check_feed(const check_context& context, const std::string& key, std::stop_token stop) {
    feed_table& feeds = context.store.feeds();
    std::string current_key = key;
    const scope_guard done([&] { feeds.update(current_key, [](feed_record& r) { r.check_running = false; }); });
    const auto record = feeds.get(key);
    if (!record) return;

    feed_fetch what;
    what.version = context.version;
    what.credentials_for = key;
    what.stop = stop;
    // Only a parse the record holds is known to be in "feed.dat" (the loader checks a
    // feed whose copy it could not read). Its address is the final one of the answer
    // it was made of.
    if (record->feed) {
        what.saved = record->saved_answer;
        what.saved_from = record->feed->href;
    }
    try {
        what.url = fetch_address(*record, stop);
        if (record->login) {
            what.user = record->login->user;
            what.password = read_password(record->login->stored_password);
        }
    } catch (const std::exception&) {
        // A minute before the next try, or the heartbeat would retry every second.
        fail(context, key, "Failed to update at url construction phase.", [](feed_record& r) {
            if (!r.blocked) r.next_check_due = epoch_seconds() + 60;
        });
        return;
    }
    if (!feeds.update(key, [](feed_record& r) {
            if (!r.blocked) r.next_check_due = epoch_seconds() + static_cast<double>(r.check_interval);
        }))
        return;

    retrieval got;
    try {
        got = retrieve(context.store, key, what);
        current_key = got.key;
        if (got.got.unchanged && file_unchanged(context, current_key, got.got)) return;
        if (got.got.unchanged) {  // the record let go of its parse meanwhile
            what.saved = {};
            got = retrieve(context.store, current_key, what);
            current_key = got.key;
        }
    } catch (const std::exception&) {
        fail(context, current_key, kRetrievalFailed);
        return;
    }
    parsed_feed& result = got.got.feed;
    const int answered_status = *result.status;
    const bool complete = is_complete(result);
    // A result that is no feed never replaces the parse of the last good check.
    const bool is_feed = result.feed.has_value() && result.entries.has_value();
    const auto known = feeds.get(current_key);
    if (!known) return;
    if (!known->category) result.status = 404;  // records of older versions wait for the store upgrade
    name_untitled_entries(result);
    const std::string newest =
        complete && !result.entries->empty() ? entry_title(result.entries->front()).value_or("") : std::string();
    std::string channel = channel_title(result).value_or("");
    std::string link = result.href;
    const std::string found_category = feed_category(result);
    // Made before the lock is taken: a large parse is never copied under it.
    const auto parse = is_feed ? std::make_shared<const parsed_feed>(std::move(result)) : nullptr;
    const parsed_feed& filed = parse ? *parse : result;

    bool news = false;
    std::string outcome = complete ? "Success!" : kRetrievalFailed;
    if (complete && filed.entries_cut)
        outcome += " The feed has more entries than can be kept: only the first " +
                   std::to_string(filed.entries->size()) + " were read.";
    check_event event;
    if (!feeds.update(current_key, [&](feed_record& r) {
            file_status_and_category(r, found_category, answered_status);
            if (parse) {
                r.feed = parse;
                // Only the answer of a plain success is passed over next time, as it files the same way.
                r.saved_answer = complete && !filed.entries_cut ? got.got.facts : answer_facts{};
            }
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
    save_or_tell(context, current_key, parse.get(), event);
}

void name_untitled_entries(parsed_feed& f) {
    if (!f.entries) return;
    const std::size_t n = f.entries->size();
    for (std::size_t i = 0; i < n; ++i) {
        auto& e = (*f.entries)[i];
        if (!entry_title(e)) e["title"] = "Item " + std::to_string(n - i);
    }
}

double next_check_in_ms(const feed_table& feeds, long long default_interval_s) {
    double earliest = std::numeric_limits<double>::infinity();
    feeds.for_each([&](const feed_record& r) { earliest = std::min(earliest, r.next_check_due); });
    if (std::isinf(earliest)) return static_cast<double>(default_interval_s) * 1000;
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
