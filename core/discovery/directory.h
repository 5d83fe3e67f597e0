// The podcast directory's REST interface: authenticated POST requests of form data,
// the four kinds of query, the look-up of one podcast by its directory number, and
// reading the answers into directory_result records. The application key and secret
// come from the protected settings; the secret itself never goes into a request.
#pragma once

#include "core/discovery/results.h"
#include "core/net/http.h"

#include <ctime>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quillet {
struct user_settings;
}

namespace quillet::discovery {

// Every directory request ends within this many seconds.
inline constexpr long kDirectoryTimeoutSeconds = 5;

struct directory_credentials {
    std::string key;
    std::string secret;
};

// The key and secret opened from the settings; nothing when either is missing, cannot
// be opened (the protection key was lost) or could not go into a header.
std::optional<directory_credentials> directory_credentials_of(const user_settings& settings);

// The directory's address: QUILLET_DIRECTORY_BASE, else the real service.
std::string directory_base();

// The SHA-1 digest of key, secret and date, in lower-case hex.
std::string directory_authorization(const std::string& key, const std::string& secret, const std::string& date);

using form_fields = std::vector<std::pair<std::string, std::string>>;

struct directory_call {
    std::string path;  // below "/api/1.0"
    form_fields form;  // in this order
};

// The request for a call at the given time (seconds since the epoch).
net::request directory_request(const std::string& base, const directory_credentials& credentials,
                               const directory_call& call, std::time_t now, const std::string& version);

enum class answer_list { feeds, episodes };

struct directory_query {
    directory_call call;
    answer_list list;
    std::string word;  // what the results heading says they are for
};

directory_query term_query(const std::string& term);
directory_query trending_query();
directory_query random_query();
// `category_ids`: the chosen ids joined by ",".
directory_query category_query(const std::string& category_ids);

// The results of an answer body, in its order; nothing when the body is not the answer
// the query expects. Feed records without a title are left out; an episode without
// its podcast's title or number makes the whole answer unusable.
std::optional<std::vector<directory_result>> read_directory_answer(const directory_query& query, std::string_view body);
// The podcast of a look-up answer; nothing without one that has a feed address.
std::optional<directory_result> read_lookup_answer(std::string_view body);

// What one exchange with the directory needs besides the call.
struct directory_session {
    std::string base;
    directory_credentials credentials;
    std::string version;  // for the user agent
};

// Sends the query and reads its answer; nothing when it fails in any way.
std::optional<std::vector<directory_result>> ask_directory(const directory_session& session,
                                                           const directory_query& query, std::stop_token stop = {});
// The directory's whole feed record of the podcast with this number.
std::optional<directory_result> look_up_podcast(const directory_session& session, long long id,
                                                std::stop_token stop = {});

// The row of a result: its title, and " by " with its author when it has one.
std::string result_row(const directory_result& result);

}  // namespace quillet::discovery
