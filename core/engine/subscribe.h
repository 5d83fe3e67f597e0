// Subscribing to a feed by its address: fetch and parse it, name it under a free
// folder name, file and save it; or point a subscribed feed at a new address or login.
// The add form, the edit screen, the import and the discovery screens all come here,
// each from a worker. Whatever fails inside, the result says what happened.
#pragma once

#include "core/engine/fetch.h"
#include "core/state/feed_record.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quillet {

class feed_store;

// How a name whose folder is taken is numbered: an add writes "Name (1)", an import
// of a feed list "Name(1)" of the folder's name.
enum class taken_name_numbering { spaced, joined };

struct subscription_request {
    std::string address;              // as typed or supplied; checked again here
    std::optional<feed_login> login;  // the user name and the protected password
    // The name a feed list gives the feed: the name it is shown by, and the name it is
    // filed under when its channel has no title.
    std::optional<std::string> listed_name;
    taken_name_numbering numbering = taken_name_numbering::spaced;
    // Asked on the calling thread when another feed's folder already has the name this
    // one would be filed under; false files nothing. Without it the name is numbered.
    // Other adds wait to file their feeds until it answers.
    std::function<bool(const std::string& folder_name)> confirm_taken_name = {};
    // An import files a feed it cannot fetch or read all the same, as an "error" record
    // that is checked again later like any feed; an add refuses it.
    bool file_unreadable = false;
    long stall_seconds = kFeedStallSeconds;  // how long the feed may send nothing
};

enum class subscribe_outcome {
    filed,               // the feed was filed (or changed) and saved
    already_subscribed,  // another record holds the address; nothing was filed
    failed,              // nothing was filed; the message says why
    stopped,             // a stop request, or a No to the taken name, ended it before anything was filed
};

struct subscribe_result {
    subscribe_outcome outcome = subscribe_outcome::failed;
    std::string key;      // the feed filed or changed, or the one already at the address
    std::string name;     // its display name
    std::string message;  // what to tell the user when it was not filed
};

// How far it went: 0 started, 50 fetched and parsed, 75 named, 100 filed and saved.
using subscribe_progress = std::atomic<int>;

// A feed fetched and named for subscribing, not filed yet.
struct fetched_subscription {
    std::optional<subscribe_result> ended = {};  // the add ended before filing: how
    std::string address = {};                    // where the feed is filed
    std::optional<feed_login> login = {};
    std::shared_ptr<const parsed_feed> feed = {};
    std::string name = {};  // the name it is filed under when that is free
    std::string newest_entry_title = {};
    std::string unreadable_because = {};  // of a feed filed all the same: why it could not be read
};

// The first half of subscribe: checks the address, then fetches, parses and names the
// feed. Fetches of several feeds may run at once.
fetched_subscription fetch_subscription(feed_store& store, const std::string& version,
                                        const subscription_request& request, std::stop_token stop = {},
                                        subscribe_progress* progress = nullptr);

// The second half: files and saves the fetched feed under a free name, or returns how
// it ended before.
subscribe_result file_subscription(feed_store& store, const fetched_subscription& fetched,
                                   const subscription_request& request, std::stop_token stop = {},
                                   subscribe_progress* progress = nullptr);

// Files a new feed: both halves.
subscribe_result subscribe(feed_store& store, const std::string& version, const subscription_request& request, std::stop_token stop = {},
                           subscribe_progress* progress = nullptr);

// Points the feed filed under `key` at the request's address and login once the feed
// there has been fetched; the record keeps its name, folder (with downloads and
// "info.table"), category, interval, block and favourite state, and moves to the new
// address. The request's name is not used.
subscribe_result change_subscription(feed_store& store, const std::string& version, const std::string& key, const subscription_request& request,
                                     std::stop_token stop = {}, subscribe_progress* progress = nullptr);

}  // namespace quillet
