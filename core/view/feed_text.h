// Feed texts as the screens show them: markup stripped, descriptions as plain text
// with their links and images named, channel fields as rows.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <string>
#include <vector>

namespace quillet::view {

// Every occurrence replaced, left to right; the replacement is never searched again.
std::string replace_all(const std::string& text, const std::string& what, const std::string& with);
// The text without tags (from "<" to the first ">" on its line) and without lower-case
// character entities (removed, not decoded).
std::string strip_markup(const std::string& text);
// The text without tags, as strip_markup takes them, and with its character entities
// decoded: what a reader of the page would see.
std::string markup_as_text(const std::string& text);
// A description as plain text: paragraphs dropped, line breaks kept, each image as
// "image(address)" and each link as "link(address)". One pass from left to right, so
// a tag without its end is left as it stands.
std::string description_text(const std::string& description);
// A real number in its shortest form that reads back the same, always with a fractional part.
std::string real_text(double value);
// "name: value" for each named channel field of a kind that has a text form, in the
// order of `names`; a list gives those of its elements that have a text that is not
// empty, each followed by ", ", and no row when none has (a list of records, such as
// "authors", or an empty one).
std::vector<std::string> feed_info_rows(const parsed_feed& feed, const std::vector<std::string>& names);

}  // namespace quillet::view
