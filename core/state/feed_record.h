// One subscribed feed as the program keeps it in memory and in its folder's "url.dat".
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

struct feed_login {
    std::string user;
    std::string stored_password;  // protected form, or the older zlib form (base64) until the next save
    bool operator==(const feed_login&) const = default;
};

// An episode played in this run, and how far.
struct played_file {
    std::string source;
    double percent = 0;
};

// Field names differ from the stored keys ("url.dat" keeps them as they always were).
struct feed_record {
    std::string key;                             // the address the feed is filed under; stored as "0"
    std::shared_ptr<const parsed_feed> feed;     // the last parse; null while not loaded
    long long check_interval = 7200;             // seconds; "checklimit"
    double next_check_due = 0;                   // epoch seconds; 0 due now, now*2 blocked; "last_check"
    bool unseen = false;                         // has entries the user has not opened
    std::optional<std::string> category;         // nothing in records of older versions; "type"
    std::optional<std::string> newest_entry_title;  // "last_ep"
    std::optional<std::string> folder_title;     // what its folder is named after; "title"
    std::string display_name;                    // "show_as"
    int http_status = 200;                       // of the last fetch; "status"
    std::optional<feed_login> login;
    bool check_running = false;                  // never stored
    std::vector<played_file> played_files;       // never stored
    std::string last_check_date;                 // "last_update"
    std::string last_check_result;               // "Success!" or "Failed to update at ..."; "last_update_msg"
    bool blocked = false;                        // the user stopped its checks; "noupdate"
    ordered_json unknown_fields = ordered_json::object();  // stored keys this version does not know, kept
};

}  // namespace quillet
