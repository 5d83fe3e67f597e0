// Imports a list of feeds: each is fetched, named and filed as an add would file it,
// a few at a time. A feed already subscribed is left as it is; what could not be
// filed is listed with the reason.
#pragma once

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
    std::size_t imported = 0;            // filed and saved
    std::size_t already_subscribed = 0;  // left as they were
    std::size_t declined = 0;            // their name was taken and the user said No
    std::vector<import_failure> failures;
    bool stopped = false;                // a stop request ended the import early
};

// Asked on a worker thread, one question at a time, when another feed's folder has the
// name a feed would be filed under; true files it under a numbered name.
using taken_name_question = std::function<bool(const std::string& folder_name)>;

// Runs on the calling thread until every entry is handled or a stop is requested;
// `handled` counts the entries done so far.
import_report import_feeds(app_state& state, const std::vector<import_entry>& entries, const taken_name_question& ask,
                           std::stop_token stop, std::atomic<std::size_t>& handled);

// "3 feeds were imported.", then what was left as it was and what failed.
std::string import_report_message(const import_report& report);

}  // namespace quillet
