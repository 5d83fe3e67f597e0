// Subscribing to a feed by its address: fetch and parse it, name it under a free
// folder name, file and save it; or point a subscribed feed at a new address or login.
// The add form, the edit screen, the import and the discovery screens all come here,
// each from a worker. Whatever fails inside, the result says what happened.
#pragma once

#include "core/state/feed_record.h"

#include <atomic>
#include <functional>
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
    // Called on the calling thread once the feed is fetched, before anything is filed,
    // so that an import files its feeds in its own order.
    std::function<void()> wait_to_file = {};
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

// Files a new feed.
subscribe_result subscribe(feed_store& store, const std::string& version, const subscription_request& request, std::stop_token stop = {},
                           subscribe_progress* progress = nullptr);

// Points the feed filed under `key` at the request's address and login once the feed
// there has been fetched; the record keeps its name, folder (with downloads and
// "info.table"), category, interval, block and favourite state, and moves to the new
// address. The request's name is not used.
subscribe_result change_subscription(feed_store& store, const std::string& version, const std::string& key, const subscription_request& request,
                                     std::stop_token stop = {}, subscribe_progress* progress = nullptr);

}  // namespace quillet
