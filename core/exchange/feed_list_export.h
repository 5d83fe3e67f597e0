// The feed list written out for other programs: an OPML 1.0 file other feed readers
// open, or a text file with one address a line. Addresses never carry a user name or
// password.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class app_state;

struct export_row {
    std::string title;        // the channel's title, else the feed's name, else "No Title"
    std::string address;      // the address the feed is filed under
    std::string description;  // the channel's description, else "No Description"
    std::string category;
    bool operator==(const export_row&) const = default;
};

// One row per subscribed feed, in the feed table's order.
std::vector<export_row> export_rows(const app_state& state);
// The rows' categories, each once, in sorted order.
std::vector<std::string> export_categories(const std::vector<export_row>& rows);

// The OPML document, UTF-8, every line ended by CR LF. Characters XML does not allow
// are left out.
std::string opml_document(const std::vector<export_row>& rows);
// Each row's address and CR LF.
std::string address_lines(const std::vector<export_row>& rows);

// "Feeds from Quillet rSS.opml" and "Feeds from Quillet rSS.txt" in the save path.
std::filesystem::path opml_export_file(const app_state& state);
std::filesystem::path text_export_file(const app_state& state);
// Whether a file name is one of those two.
bool is_feed_list_export_name(std::string_view file_name);

// "3 feeds exported  to <path>."
std::string exported_message(std::size_t count, const std::filesystem::path& file);

}  // namespace quillet
