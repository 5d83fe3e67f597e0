// What the discovery searches found, as typed records, and the last results of each
// search, which outlive their screens for the rest of the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillet::discovery {

// One podcast of the podcast directory: a whole feed record of a term or trending
// search (or a look-up), or a record of one random episode that knows only the
// podcast's title and directory number until it is looked up.
struct directory_result {
    std::string title;
    std::optional<std::string> author;
    std::optional<std::string> url;  // the feed address, as the directory gives it
    std::optional<std::string> description;
    std::optional<std::string> summary;
    std::optional<long long> id;  // the directory's number of the podcast
};

// One feed of the feed search service. Any member may be missing.
struct feed_search_result {
    std::optional<std::string> title;
    std::optional<std::string> id;  // "feed/" followed by the feed address
    std::optional<std::string> language;
    std::optional<std::string> website_title;
    std::optional<std::string> website;
    std::optional<std::string> description;
    std::vector<std::string> topics;
};

// Used by the window thread only.
struct last_search_results {
    std::vector<directory_result> directory;
    std::vector<feed_search_result> feeds;
};

}  // namespace quillet::discovery
