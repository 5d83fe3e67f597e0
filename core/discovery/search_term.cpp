/*
 * Prepares search terms and result rows through the shared text helpers, keeping no state.
 */
#include "core/discovery/search_term.h"

#include "core/text/ascii.h"
#include "core/text/utf8.h"

namespace quillet::discovery {

std::string search_term(std::string_view typed) { return std::string(text::trim_spaces(typed)); }

// "né" counts as two, though it takes three bytes.
bool is_long_enough(std::string_view term) { return utf8::decode(term).size() >= 3; }

std::string row_text(const std::string& text) { return utf8::cut(text, kMaxRowBytes); }

}  // namespace quillet::discovery
