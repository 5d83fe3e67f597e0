/*
 * Turns a typed term into a GET request, sends it and reads the JSON answer into records, then
 * derives from a record the address to subscribe to and the rows to display. search_feeds chains
 * the steps: feed_search_request builds the request, net::perform sends it and
 * read_feed_search_answer reads the body. No state is kept between calls. Failure comes back as
 * nullopt, which callers can tell from an empty list, meaning that nothing was found.
 */
#include "core/discovery/feed_search.h"

#include "core/discovery/answer_json.h"
#include "core/settings/services.h"
#include "core/text/address.h"
#include "core/text/utf8.h"
#include "core/view/feed_text.h"

namespace quillet::discovery {

namespace {
// 8 times 1,048,576, so 8,388,608 bytes.
constexpr std::size_t kMaxAnswerBytes = 8u << 20;
constexpr long kConnectSeconds = 10;
constexpr long kStallSeconds = 15;
constexpr long kTotalSeconds = 30;
// A row is opened whole in the description view; beyond this it is cut.
constexpr std::size_t kMaxInformationRowBytes = 16u << 10;

feed_search_result read_result(const nlohmann::json& record) {
    feed_search_result r;
    r.title = text_member(record, "title");
    r.id = text_member(record, "id");
    r.language = shown_member(record, "language");
    r.website_title = shown_member(record, "websiteTitle");
    r.website = shown_member(record, "website");
    r.description = shown_member(record, "description");
    // A missing "topics" or one that is not an array leaves the list empty. Elements that are not
    // strings are skipped, because get<std::string>() would throw on them.
    if (const auto topics = record.find("topics"); topics != record.end() && topics->is_array())
        for (const auto& topic : *topics)
            if (topic.is_string()) r.topics.push_back(topic.get<std::string>());
    return r;
}
}  // namespace

std::string feed_search_base() { return service_base(service::feed_search); }

net::request feed_search_request(const std::string& base, const std::string& typed) {
    net::request req;
    // The term sits inside the query string, where a raw "&" or "#" would end its value early.
    req.url = base + "/v3/search/feeds/?query=" + text::percent_encode(typed) + "&count=20";
    req.connect_timeout_s = kConnectSeconds;
    req.low_speed_time_s = kStallSeconds;
    req.low_speed_bytes_per_s = 1;
    req.total_timeout_s = kTotalSeconds;
    req.max_body_bytes = kMaxAnswerBytes;
    return req;
}

std::optional<std::vector<feed_search_result>> read_feed_search_answer(std::string_view body) {
    const auto answer = parse_answer(body);
    // The contains() test has to come before the look-up below: on a const JSON object, operator[]
    // with a missing key is undefined behaviour.
    if (!answer || !answer->is_object() || !answer->contains("results")) return std::nullopt;
    const auto& list = (*answer)["results"];
    if (!list.is_array()) return std::nullopt;
    std::vector<feed_search_result> out;
    for (const auto& record : list)
        if (record.is_object()) out.push_back(read_result(record));
    return out;
}

std::optional<std::vector<feed_search_result>> search_feeds(const std::string& base, const std::string& typed,
                                                            std::stop_token stop) {
    net::request req = feed_search_request(base, typed);
    // The token is captured by value; the copy shares the caller's stop state.
    req.should_abort = [stop] { return stop.stop_requested(); };
    const net::response answer = net::perform(req);
    // The body is read whatever the status: the service answers errors in JSON too.
    if (!answer.ok()) return std::nullopt;
    return read_feed_search_answer(answer.body);
}

std::optional<std::string> subscription_address(const feed_search_result& result) {
    if (!result.id) return std::nullopt;
    const std::string_view prefix = "feed/";
    // "feed/abc" gives "abc", and an id without the prefix is returned unchanged.
    return result.id->starts_with(prefix) ? result.id->substr(prefix.size()) : *result.id;
}

std::vector<std::string> information_rows(const feed_search_result& result) {
    std::vector<std::string> rows;
    const auto add = [&rows](const char* label, const std::optional<std::string>& value) {
        if (value) rows.push_back(std::string(label) + ": " + *value);
    };
    add("title", result.title);
    add("language", result.language);
    add("website", result.website_title);
    add("website URL", result.website);
    add("description", result.description);
    std::string topics = "Topics: ";
    for (const auto& topic : result.topics) topics += " " + topic + ",";
    // Added even without topics, so the screen has at least this row. The labels are already part
    // of the rows when they are cut, so they count towards the byte limit.
    rows.push_back(topics);
    // Entities are decoded, not dropped: "&amp;" is an "&" of the text.
    for (auto& row : rows) row = utf8::cut(view::markup_as_text(row), kMaxInformationRowBytes);
    return rows;
}

}  // namespace quillet::discovery
