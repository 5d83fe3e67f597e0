// What the item view shows of a feed's entries: one row per entry in the entry list,
// and the rows of the details pane for the entry selected. Each entry-list row keeps
// the position of its entry in the parse, so two entries with one title stay apart.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quillet::view {

struct entry_row {
    std::string text;
    std::size_t entry = 0;  // position in the parse's entries
    bool operator==(const entry_row&) const = default;
};

// The title of entry `index` as a list shows it: on one line, never empty ("Item N",
// counted from the end, as untitled entries are named when a feed is checked), and
// cut as shown_text cuts a row.
std::string entry_row_text(const parsed_feed& feed, std::size_t index);
// The title an episode file of entry `index` is named after: its row text, made safe
// for a file name.
std::string episode_file_title(const parsed_feed& feed, std::size_t index);
// Rows for these entries, in the order given.
std::vector<entry_row> entry_rows(const parsed_feed& feed, const std::vector<std::size_t>& entries);
// Rows for every entry, in the parse's order.
std::vector<entry_row> all_entry_rows(const parsed_feed& feed);

// The details pane as a list: "Media: " + address for a media link (is_pane_media_link), "link: " + address
// for any other link, and "key: value" (markup stripped, line breaks kept) for every
// field whose value is text; sorted by code point.
std::vector<std::string> detail_rows(const ordered_json& entry);
// The details pane as one text: the entry's summary with its markup stripped, cut
// after 50,000 characters, and any line of more than 2,000 bytes broken at its last
// blank within them (or, with none, where the 2,000 bytes end).
std::string summary_text(const ordered_json& entry);

// A text as a list row or a label shows it: past `most` characters it is cut and ends
// in "…". A row of a megabyte would cost the list a second at every selection; the
// whole text stays one Enter away.
inline constexpr std::size_t kLongestRow = 2000;
std::string shown_text(const std::string& text, std::size_t most = kLongestRow);

// What activating a row of the details pane does.
enum class detail_row_kind {
    media,     // the episode action menu for the address
    web_link,  // the link menu for the address
    text,      // the row in the description view
};
detail_row_kind kind_of_detail_row(const std::string& row);
// The address a media row names ("Media: " taken off).
std::string media_row_address(const std::string& row);
// What a web-link row hands to the link menu: the row from its sixth character on, a
// blank followed by the address.
std::string web_row_link_text(const std::string& row);

}  // namespace quillet::view
