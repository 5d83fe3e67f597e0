// One subscribed feed as the program keeps it in memory and in its folder's "url.dat".
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <concepts>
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

// What the program keeps in memory of a feed's last parse: what the tree, the status
// line, the next check and the exported lists read. The entries stay in "feed.dat" and
// are read when a screen needs them (cached_feed).
struct feed_summary {
    std::optional<int> status;
    std::string href;
    std::optional<ordered_json> channel;  // the parse's channel fields
    std::string category;                 // feed_category of the parse
};

// The category of the parse the summary was made from.
inline const std::string& feed_category(const feed_summary& summary) { return summary.category; }

// A record's hold on its last parse: always the summary, and the whole parse too until
// save_feed has stored it (so a parse that could not be stored, or one made only in
// memory, stays whole). Null while no parse is loaded.
class held_parse {
public:
    held_parse() = default;
    // Holds the whole parse and its summary; a null parse holds nothing.
    template <class P>
        requires std::convertible_to<P, std::shared_ptr<const parsed_feed>>
    held_parse(P whole) : held_parse(std::shared_ptr<const parsed_feed>(std::move(whole)), true) {}
    // Only the summary of the parse.
    static held_parse summary_of(const parsed_feed& parse);

    explicit operator bool() const { return summary_ != nullptr; }
    const feed_summary* operator->() const { return summary_.get(); }
    const feed_summary& operator*() const { return *summary_; }
    // The whole parse while it is held; null when it is read from "feed.dat".
    const std::shared_ptr<const parsed_feed>& whole() const { return whole_; }
    // The whole parse is stored: only the summary stays.
    void keep_summary_only() { whole_.reset(); }
    void reset() { *this = held_parse(); }

private:
    held_parse(std::shared_ptr<const parsed_feed> whole, bool);
    std::shared_ptr<const feed_summary> summary_;
    std::shared_ptr<const parsed_feed> whole_;
};

// What the answer whose parse "feed.dat" keeps looked like: its digest, so that an
// answer the same to the byte is not parsed and saved again, and its validators, so that
// the server may answer "not modified" instead of sending it again. Kept and dropped
// together.
struct answer_facts {
    std::string digest;         // "feed_digest"
    std::string etag;           // "feed_etag"
    std::string last_modified;  // "feed_last_modified"
};

// Field names differ from the stored keys ("url.dat" keeps them as they always were).
struct feed_record {
    std::string key;                             // the address the feed is filed under; stored as "0"
    held_parse feed;                             // the last parse; null while not loaded
    long long check_interval = 7200;             // seconds; "checklimit"
    double next_check_due = 0;                   // epoch seconds; 0 due now, now*2 blocked; "last_check"
    bool unseen = false;                         // has entries the user has not opened
    std::optional<std::string> category;         // nothing in records of older versions; "type"
    std::optional<std::string> newest_entry_title;  // "last_ep"
    std::optional<std::string> folder_title;     // what its folder is named after; "title"
    std::optional<std::string> loaded_folder;    // never stored: where it was loaded from, if no title names it
    std::string display_name;                    // "show_as"
    int http_status = 200;                       // of the last fetch; "status"
    std::optional<feed_login> login;
    bool check_running = false;                  // never stored
    std::vector<played_file> played_files;       // never stored
    std::string last_check_date;                 // "last_update"
    std::string last_check_result;               // "Success!" or "Failed to update at ..."; "last_update_msg"
    bool blocked = false;                        // the user stopped its checks; "noupdate"
    answer_facts saved_answer;                   // of the check that wrote "feed.dat"
    ordered_json unknown_fields = ordered_json::object();  // stored keys this version does not know, kept
};

}  // namespace quillet
