// Fetching and parsing one feed document with the program's user agent.
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "core/state/feed_record.h"

#include <cstddef>
#include <stop_token>
#include <string>

namespace quillet {

// How long a feed may send (almost) nothing before its fetch is given up.
inline constexpr long kFeedStallSeconds = 30;

struct feed_fetch {
    std::string url;
    std::string user, password;  // basic auth, sent only to the feed's own origin
    std::string credentials_for;  // that origin's address; empty: the url's own
    std::string version;          // for the user agent "QuilletRSS/" + version
    std::stop_token stop;         // a stop request ends the transfer
    // The answer whose parse is saved: an answer with its digest is not parsed. Its
    // validators ask the server for a change only when url is saved_from, the address
    // that answer came from, and only while it has a digest.
    answer_facts saved;
    std::string saved_from;
    long stall_seconds = kFeedStallSeconds;
};

// The most of a feed document that is read, so that ten checks at once stay within
// reason whatever a server sends.
inline constexpr std::size_t kMostFeedBytes = 16u << 20;

struct fetched_feed {
    // status: the final answer's, except 301 for leading permanent redirects and 302
    // for other redirects; absent when no answer came. href: the final address.
    parsed_feed feed;
    std::string moved_to;  // where the leading permanent redirects lead, when there are any
    bool too_large = false;  // the document passed kMostFeedBytes and was not read
    // No whole answer came: feed.bozo_exception says why, feed.status is the answer's
    // when one began.
    bool transfer_failed = false;
    // Of a usable answer: the digest of its status, address, type and body, everything
    // its parse depends on, and its validators.
    answer_facts facts;
    // The answer is the saved one, by its digest or by a "not modified" to the saved
    // validators: feed holds only status and href, unparsed.
    bool unchanged = false;
};

// At most 16 MiB and 10,000 entries of a document are read; parsed_feed::entries_cut
// says when entries were left out.
fetched_feed fetch_feed(const feed_fetch& what);

}  // namespace quillet
