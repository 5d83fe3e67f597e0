// The search term both search screens take from their entry field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::discovery {

// The text without the spaces around it (tabs and other blanks stay).
std::string search_term(std::string_view typed);
// At least three characters; a character is one UTF-8 sequence, not one byte.
bool is_long_enough(std::string_view term);

// A row of a results list: long enough to tell results apart, never so long that
// the list becomes slow to draw or to read.
inline constexpr std::size_t kMaxRowBytes = 500;
std::string row_text(const std::string& text);

}  // namespace quillet::discovery
