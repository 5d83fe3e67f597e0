// Walks a parsed XML document and builds the channel and entry records.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet::feedparser::detail {

struct reading {
    std::string version;
    std::optional<ordered_json> feed;                  // absent when the root is not a feed
    std::optional<std::vector<ordered_json>> entries;  // likewise
    std::string problem;                               // set when entity expansion had to be cut short
};

// entity_budget: how many characters references to declared entities may add in all.
reading read_feed(xmlDocPtr doc, const std::string& base_url, size_t entity_budget);

// What read_feed reads as entries: the elements that names_entry accepts (by their name
// and namespace: its address and the document's prefix for it, null for none), in an
// element that holds_entries accepts.
bool names_entry(const xmlChar* local_name, const xmlChar* ns_href, const xmlChar* ns_prefix);
bool holds_entries(xmlNodePtr el);

}  // namespace quillet::feedparser::detail
