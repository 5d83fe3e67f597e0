// Turns a feed document (RSS 0.9x/2.0, RSS 1.0, Atom 0.3/1.0 with the iTunes, podcast,
// Dublin Core and content extensions) into a parsed_feed whose field names match the
// widely used Python feed-parsing library. Never fetches anything and never throws for
// bad input: a malformed document sets bozo, with the reason, and keeps what was recovered.
//
// Podcast namespace fields, which that library does not know, are stored as:
//   "podcast_season", "podcast_episode": the element text;
//   "podcast_chapters", "podcast_locked": an object of the attributes plus "value" (text);
//   "podcast_transcript", "podcast_funding", "podcast_person": lists of such objects.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <string>
#include <string_view>

namespace quillet::feedparser {

struct parse_options {
    std::string base_url;      // address the document came from, for relative links
    std::string content_type;  // HTTP Content-Type header, for its charset ("" when not fetched over HTTP)
    // When set, the document is read only up to the end of this many items or entries,
    // so that a feed of millions of entries costs no more than one of this many.
    std::size_t max_entries = 0;
};

// status is left unset and href empty: both belong to the caller that fetched the document.
parsed_feed parse(std::string_view document, const parse_options& options = {});

// The text with its HTML character references ("&amp;", "&#38;", "&eacute;") decoded; an
// "&" that begins none stays as it is.
std::string decode_html_entities(std::string_view text);

}  // namespace quillet::feedparser
