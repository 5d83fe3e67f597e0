// The feeds an import hands to its worker: from a feed list file or from typed lines.
// Only web addresses get in, each once; what was left out is kept to tell the user.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillet {

struct import_entry {
    std::string address;               // as the list gives it, blanks around it dropped
    std::optional<std::string> title;  // the list's name for the feed, when it has one
    bool operator==(const import_entry&) const = default;
};

struct import_list {
    std::vector<import_entry> entries;
    std::vector<std::string> skipped;  // what stood where an address should, made fit to show
    bool text_replaced = false;        // some of the names were not valid text and were mended
    // Adds the address unless it is no feed address (then it is skipped) or is in the list already.
    void add(std::string_view address, std::optional<std::string> title = std::nullopt);
    // Lists what stood where an address should as left out.
    void skip(std::string_view what);

private:
    std::unordered_set<std::string> listed_;  // the feed addresses of the entries
};

// The lines that begin with "http", each as it is typed; other lines are left out
// without a word, as they were never meant as addresses.
import_list addresses_from_lines(std::string_view text);

// "3 feeds found in the file. Now importing." or "3 URL's found. Now processing.",
// followed by the addresses that were skipped.
std::string found_in_file_message(const import_list& list);
std::string found_in_lines_message(const import_list& list);
// The box shown when nothing is left to import: `nothing` and the skipped addresses.
std::string nothing_to_import_message(std::string_view nothing, const import_list& list);

// Up to `most` lines, one per item, then how many more there were.
std::string listed_lines(const std::vector<std::string>& items, std::size_t most = 20);

}  // namespace quillet
