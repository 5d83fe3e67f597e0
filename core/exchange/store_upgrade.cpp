#include "core/exchange/store_upgrade.h"

#include "core/engine/feed_checker.h"
#include "core/engine/fetch.h"
#include "core/state/app_state.h"
#include "core/store/cached_feeds.h"
#include "core/store/feed_store.h"
#include "core/store/passwords.h"

#include <memory>
#include <optional>
#include <string>

namespace quillet {

namespace {

// The cached parse when it can be read and says how it was fetched, else a fresh fetch.
parsed_feed parse_of(const app_state& state, const feed_record& record, const std::stop_token& stop) {
    try {
        parsed_feed cached = *read_cached_feed(state.save_path(), record);
        if (cached.status) return cached;
    } catch (const std::exception&) {
    }
    feed_fetch what;
    what.url = record.key;
    what.credentials_for = record.key;
    what.version = state.run.version;
    what.stop = stop;
    if (record.login) {
        what.user = record.login->user;
        what.password = read_password(record.login->stored_password);
    }
    return fetch_feed(what).feed;
}

// A usable feed gives its category; anything else files the feed as an error until a
// check finds it again.
void complete(feed_record& r, const std::shared_ptr<const parsed_feed>& parse) {
    const int status = *parse->status;
    const bool has_entries = parse->entries && !parse->entries->empty();
    const bool usable = status >= 200 && status <= 399 && !parse->bozo && has_entries;
    r.category = usable ? feed_category(*parse) : "error";
    r.newest_entry_title = has_entries ? entry_title(parse->entries->front()).value_or("") : "none";
    r.http_status = status;
    r.feed = parse;
}

void upgrade_record(app_state& state, std::string key, const std::stop_token& stop) {
    const auto record = state.feeds.get(key);
    if (!record || !is_older_record(*record)) return;
    parsed_feed parse = parse_of(state, *record, stop);
    if (!parse.status || stop.stop_requested()) return;  // nothing came: the next start tries again
    if (*parse.status == 301 && !parse.href.empty() && parse.href != key) {
        // A feed the user already has at the new address stays as it is.
        const bool taken = state.feeds.contains(parse.href);
        key = move_record(state.store, key, parse.href);
        if (taken) return;
    }
    // Untitled entries get names first, so the newest one always has a title to keep.
    name_untitled_entries(parse);
    const auto filed = std::make_shared<const parsed_feed>(std::move(parse));
    if (!state.feeds.update(key, [&](feed_record& r) { complete(r, filed); })) return;
    save_feed(state.store, key, filed.get());
}

}  // namespace

bool is_older_record(const feed_record& record) { return !record.category || !record.newest_entry_title; }

bool needs_store_upgrade(const app_state& state) {
    bool older = false;
    state.feeds.for_each([&](const feed_record& r) { older = older || is_older_record(r); });
    return older;
}

std::size_t upgrade_store(app_state& state, std::stop_token stop, std::atomic<std::size_t>& position) {
    const std::vector<std::string> keys = state.feeds.keys();
    for (std::size_t i = 0; i < keys.size() && !stop.stop_requested(); ++i) {
        position.store(i);
        try {
            upgrade_record(state, keys[i], stop);
        } catch (const std::exception&) {
            // What was set stays for this run; unsaved, the record is upgraded again next time.
        }
    }
    position.store(keys.size());
    return keys.size();
}

}  // namespace quillet
