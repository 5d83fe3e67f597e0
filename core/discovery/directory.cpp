/*
 * Asks the podcast directory for lists and single podcasts over signed POST requests. A query
 * function pairs a call with the kind of list its answer holds; ask_directory sends the call
 * through call_directory and hands the body to read_directory_answer, which picks the reader by
 * that kind. Episode results carry just a title and a feed id, and look_up_podcast turns such an
 * id into a full record with its address. Failed calls and unreadable answers both come back as an
 * empty optional.
 */
#include "core/discovery/directory.h"

#include "core/discovery/answer_json.h"
#include "core/discovery/search_term.h"
#include "core/settings/services.h"
#include "core/settings/settings.h"
#include "core/text/address.h"
#include "core/text/ascii.h"
#include "platform/protect.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace quillet::discovery {

namespace {
// Answers are lists of at most a few hundred small records.
constexpr std::size_t kMaxAnswerBytes = 8u << 20;

// Printable ASCII without blanks: what a key and secret are, and all a header can carry.
bool is_plain_token(std::string_view s) {
    // Bytes above 0x7f fail whether char is signed or not: as negative values they fall below the
    // blank, as positive ones they exceed the upper bound.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// Gives the plain text of a protected setting. A setting that is absent, cannot be unprotected, or
// is not a plain token after trimming counts as not set.
std::optional<std::string> opened(const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    try {
        std::string plain(text::trim_blanks(platform::unprotect(*stored)));
        if (is_plain_token(plain)) return plain;
    } catch (const platform::protect_error&) {
    }
    return std::nullopt;
}

std::string form_body(const form_fields& form) {
    std::string body;
    for (const auto& [name, value] : form) {
        if (!body.empty()) body += '&';
        // Name and value are encoded separately, before they are joined, so that an ampersand or
        // equals sign inside a value cannot be taken for a separator.
        body += text::percent_encode(name) + '=' + text::percent_encode(value);
    }
    return body;
}

directory_result read_feed_record(const nlohmann::json& record) {
    directory_result r;
    // The empty title can arise just for a lookup, since read_feeds passes on titled records
    // alone.
    r.title = text_member(record, "title").value_or("");
    r.author = text_member(record, "author");
    r.url = text_member(record, "url");
    r.description = text_member(record, "description");
    r.summary = text_member(record, "summary");
    r.id = number_member(record, "id");
    return r;
}

std::optional<std::vector<directory_result>> read_feeds(const nlohmann::json& list) {
    std::vector<directory_result> out;
    for (const auto& record : list)
        if (text_member(record, "title")) out.push_back(read_feed_record(record));
    return out;
}

std::optional<std::vector<directory_result>> read_episodes(const nlohmann::json& list) {
    std::vector<directory_result> out;
    for (const auto& episode : list) {
        auto title = text_member(episode, "feedTitle");
        auto id = number_member(episode, "feedId");
        // Stricter than read_feeds: one episode without a title or a usable id refuses the whole
        // answer. The id is required because it is the way to the podcast's address.
        if (!title || !id) return std::nullopt;
        directory_result r;
        r.title = std::move(*title);
        r.id = id;
        out.push_back(std::move(r));
    }
    return out;
}

directory_query query(std::string path, form_fields form, answer_list list, std::string word) {
    return {{std::move(path), std::move(form)}, list, std::move(word)};
}

// The answer body of a call that the directory answered with success.
std::optional<std::string> call_directory(const directory_session& session, const directory_call& call,
                                          const std::stop_token& stop) {
    // The request is built anew for each call, so its date and signature are taken from the
    // current time.
    net::request req = directory_request(session.base, session.credentials, call, std::time(nullptr), session.version);
    // Lets a stop request end a transfer that is already running. The token is captured by value,
    // so the callback keeps its own copy.
    req.should_abort = [stop] { return stop.stop_requested(); };
    net::response answer = net::perform(req);
    // Redirects are not followed, so a 3xx answer ends here as a failure too.
    if (!answer.ok() || answer.status < 200 || answer.status > 299) return std::nullopt;
    return std::move(answer.body);
}
}  // namespace

std::optional<directory_credentials> directory_credentials_of(const user_settings& settings) {
    auto key = opened(settings.posting_key);
    auto secret = opened(settings.posting_token);
    // One without the other is useless, as the signature needs both.
    if (!key || !secret) return std::nullopt;
    return directory_credentials{std::move(*key), std::move(*secret)};
}

std::string directory_base() { return service_base(service::directory); }

std::string directory_authorization(const std::string& key, const std::string& secret, const std::string& date) {
    // The order is fixed and nothing stands between the parts: "K", "S" and "100" are hashed as
    // "KS100". The date must be the same text that goes out in X-Auth-Date, or the signature will
    // not match.
    const std::string signed_text = key + secret + date;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(signed_text.data(), signed_text.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 is not available.");
    // SHA-1 fills 20 bytes of the array, which makes 40 hex digits; the rest of the array is not
    // read.
    return text::lower_hex({digest, length});
}

net::request directory_request(const std::string& base, const directory_credentials& credentials,
                               const directory_call& call, std::time_t now, const std::string& version) {
    // Made once and used for both the header and the signature, so the two cannot differ by a
    // second.
    const std::string date = std::to_string(static_cast<long long>(now));
    net::request req;
    req.url = base + "/api/1.0" + call.path;
    req.method = "POST";
    req.post_form = form_body(call.form);
    req.user_agent = "QuilletRSS/" + version;
    req.headers = {{"X-Auth-Date", date},
                   {"X-Auth-Key", credentials.key},
                   {"Authorization", directory_authorization(credentials.key, credentials.secret, date)}};
    req.connect_timeout_s = kDirectoryTimeoutSeconds;
    // The same limit covers the whole exchange, so a slow connection uses up time from the
    // transfer.
    req.total_timeout_s = kDirectoryTimeoutSeconds;
    req.max_body_bytes = kMaxAnswerBytes;
    req.follow_redirects = false;  // a form carrying our key goes to the directory alone
    return req;
}

directory_query term_query(const std::string& term) {
    return query("/search/byterm", {{"q", term}, {"similar", "1"}}, answer_list::feeds, term);
}

directory_query trending_query() {
    return query("/podcasts/trending", {{"lang", "en"}}, answer_list::feeds, "trending");
}

directory_query random_query() {
    // The endpoint answers with episodes, so the list kind must be episodes; with feeds the reader
    // would look for the wrong member and give nothing.
    return query("/episodes/random", {{"lang", "en"}, {"max", "20"}}, answer_list::episodes, "random");
}

// Takes the ids as one comma-joined text, the form category_choice::chosen_ids returns, and sends
// them in a single field.
directory_query category_query(const std::string& category_ids) {
    return query("/episodes/random", {{"lang", "en"}, {"max", "20"}, {"cat", category_ids}}, answer_list::episodes,
                 "categories");
}

std::optional<std::vector<directory_result>> read_directory_answer(const directory_query& q, std::string_view body) {
    const auto answer = parse_answer(body);
    const char* list_name = q.list == answer_list::feeds ? "feeds" : "episodes";
    if (!answer || !answer->is_object() || !answer->contains(list_name)) return std::nullopt;
    // The document is const, and [] on a const object requires the key to exist, so the contains
    // test above must come first.
    const auto& list = (*answer)[list_name];
    if (!list.is_array()) return std::nullopt;
    return q.list == answer_list::feeds ? read_feeds(list) : read_episodes(list);
}

std::optional<directory_result> read_lookup_answer(std::string_view body) {
    const auto answer = parse_answer(body);
    if (!answer || !answer->is_object() || !answer->contains("feed")) return std::nullopt;
    const auto& feed = (*answer)["feed"];
    // A lookup serves to find the feed's address, so a record without one counts as no answer. The
    // test also refuses a "feed" that is not an object, such as an empty list.
    if (!text_member(feed, "url")) return std::nullopt;
    return read_feed_record(feed);
}

// An empty optional means the call or the reading failed; an empty vector means the directory
// answered but gave no usable record. Callers have to tell the two apart.
std::optional<std::vector<directory_result>> ask_directory(const directory_session& session,
                                                           const directory_query& q, std::stop_token stop) {
    const auto body = call_directory(session, q.call, stop);
    if (!body) return std::nullopt;
    return read_directory_answer(q, *body);
}

std::optional<directory_result> look_up_podcast(const directory_session& session, long long id,
                                                std::stop_token stop) {
    // The id travels in the form, not in the path: 75 is sent as "id=75".
    const auto body = call_directory(session, {"/podcasts/byfeedid", {{"id", std::to_string(id)}}}, stop);
    if (!body) return std::nullopt;
    return read_lookup_answer(*body);
}

std::string result_row(const directory_result& result) {
    // A result without an author shows the title alone; otherwise title and author are joined
    // before row_text sees them, so it works on the whole row.
    return row_text(result.author ? result.title + " by " + *result.author : result.title);
}

}  // namespace quillet::discovery
