// The feed search service: one GET with the term as typed, answered by a JSON list of
// feeds, and what the screens show of and take from one found feed.
#pragma once

#include "core/discovery/results.h"
#include "core/net/http.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::discovery {

// The service's address: QUILLET_SEARCH_BASE, else the real service.
std::string feed_search_base();

// The search request for the entry field's text exactly as typed.
net::request feed_search_request(const std::string& base, const std::string& typed);

// The found feeds, in the answer's order (those without a title included); nothing
// when the body is not JSON or has no "results" list.
std::optional<std::vector<feed_search_result>> read_feed_search_answer(std::string_view body);

// Sends the search and reads its answer; nothing when either fails.
std::optional<std::vector<feed_search_result>> search_feeds(const std::string& base, const std::string& typed,
                                                            std::stop_token stop = {});

// The feed address to subscribe to: the id without its leading "feed/".
std::optional<std::string> subscription_address(const feed_search_result& result);

// The rows of the information screen: title, language, web site, its address and the
// description where the feed has them, then always its topics; markup removed.
std::vector<std::string> information_rows(const feed_search_result& result);

}  // namespace quillet::discovery
