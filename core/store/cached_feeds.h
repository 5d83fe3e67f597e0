// The parse of a feed as its last check left it in "feed.dat", read on demand.
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "core/state/feed_record.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quillet {

class feed_store;

// Reads a record's "feed.dat"; throws when it cannot, or when a crash left it torn or empty.
std::shared_ptr<const parsed_feed> read_cached_feed(const std::filesystem::path& save_path, const feed_record& record);

// The record's whole parse: the one it holds, else its "feed.dat" (whose summary the
// record keeps when it had none yet). Nothing when the feed is gone or its cache cannot
// be read.
std::shared_ptr<const parsed_feed> cached_feed(feed_store& store, const std::string& key);

// The placeholder for a feed whose parse cannot be had: status 404, malformed, with
// neither channel nor entries. One instance for the whole run.
const std::shared_ptr<const parsed_feed>& unavailable_feed();

// cached_feed, else the placeholder.
std::shared_ptr<const parsed_feed> feed_or_placeholder(feed_store& store, const std::string& key);

}  // namespace quillet
