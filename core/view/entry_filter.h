// The item view's filter: every entry, the downloaded episodes, or the entries of one
// season or episode type.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quillet {
class feed_store;
}

namespace quillet::view {

struct entry_filter {
    enum class kind { everything, downloaded, value };
    kind what = kind::everything;
    std::string value;  // a season or an episode type, for kind::value
    bool operator==(const entry_filter&) const = default;
};

struct filter_choice {
    std::string label;
    entry_filter filter;
    bool operator==(const filter_choice&) const = default;
};

// Whether any entry carries a season or an episode type (an empty text counts).
bool has_season_data(const parsed_feed& feed);

// "Clear.", "Downloaded", then every distinct season and episode type in code-point
// order; an empty value is labelled "(empty)".
std::vector<filter_choice> filter_choices(const parsed_feed& feed);

// The positions of the entries that pass, in the parse's order. `downloaded` holds,
// for the downloaded filter, one flag per entry.
std::vector<std::size_t> passing_entries(const parsed_feed& feed, const entry_filter& filter,
                                         const std::vector<bool>& downloaded = {});

// One flag per entry: its episode file lies in the feed's downloads folder. Every
// episode without a name yet gets one in the feed's table first. Throws store_error
// when the table cannot be read or written, or the feed is gone.
std::vector<bool> downloaded_entries(feed_store& store, const std::string& key, const parsed_feed& feed);

}  // namespace quillet::view
