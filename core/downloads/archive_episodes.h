// The episodes of a feed that a whole-archive download offers: one per entry with an
// episode link, in the feed's order, with the season each belongs to.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <optional>
#include <string>
#include <vector>

namespace quillet::downloads {

struct archive_episode {
    std::string address;
    std::string last_segment;  // the address after its last "/", query and all
    std::string title;         // the entry's title made safe for a file name
    // The entry's episode type when it has one, else its season, else nothing.
    std::optional<std::string> season;

    bool operator==(const archive_episode&) const = default;
};

struct archive_offer {
    std::vector<archive_episode> episodes;
    // The seasons the entries name, in the order they first appear.
    std::vector<std::string> seasons;
};

// An entry gives the first of its links that is an episode link; entries without a
// title or an episode link give none.
archive_offer archive_offer_of(const parsed_feed& feed);

}  // namespace quillet::downloads
