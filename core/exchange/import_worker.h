// Imports a list of feeds: each is fetched, named and filed as an add would file it.
// Feeds are fetched a few at a time and ahead of the filing, which keeps the list's
// order. A feed that cannot be fetched or read is filed all the same, as an error to
// be checked again later; a feed already subscribed is left as it is; what could not
// be filed is listed with the reason.
#pragma once

#include "core/engine/fetch.h"
#include "core/exchange/import_list.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillet {

class app_state;

struct import_failure {
    std::string address;
    std::string reason;
};

struct import_report {
    std::size_t imported = 0;            // filed and saved, the unreadable ones included
    std::vector<import_failure> unreadable;  // filed, but could not be fetched or read
    std::size_t already_subscribed = 0;  // left as they were
    std::size_t declined = 0;            // their name was taken and the user said No
    std::vector<import_failure> failures;
    bool stopped = false;                // a stop request ended the import early
};

// Asked on the filing thread when another feed's folder has the name a feed would be
// filed under; true files it under a numbered name.
using taken_name_question = std::function<bool(const std::string& folder_name)>;

// Files on the calling thread, which also asks `ask`, until every entry is handled or a
// stop is requested; `handled` counts the entries done so far. A feed that sends
// nothing for `stall_seconds` is given up as unreadable.
import_report import_feeds(app_state& state, const std::vector<import_entry>& entries, const taken_name_question& ask,
                           std::stop_token stop, std::atomic<std::size_t>& handled,
                           long stall_seconds = kFeedStallSeconds);

// "3 feeds were imported.", then which of them could not be read and why, what was left
// as it was and what failed.
std::string import_report_message(const import_report& report);

}  // namespace quillet
