/*
 * Makes the summary that stays in memory as its own copy, so the whole parse can be released.
 */
#include "core/state/feed_record.h"

namespace quillet {

namespace {
std::shared_ptr<const feed_summary> summarise(const parsed_feed& parse) {
    return std::make_shared<const feed_summary>(feed_summary{parse.status, parse.href, parse.feed, feed_category(parse)});
}
}  // namespace

// The unnamed bool only tells this constructor from the public template.
held_parse::held_parse(std::shared_ptr<const parsed_feed> whole, bool) {
    if (!whole) return;
    // Must precede the move, which empties whole.
    summary_ = summarise(*whole);
    whole_ = std::move(whole);
}

held_parse held_parse::summary_of(const parsed_feed& parse) {
    held_parse held;
    held.summary_ = summarise(parse);
    return held;
}

}  // namespace quillet
