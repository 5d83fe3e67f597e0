// ASCII-only case and blank handling: protocol names, header names, file
// extensions and markers are ASCII, and a locale must never change them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillet::text {

constexpr char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string to_lower_ascii(std::string_view s);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_ascii_case(std::string_view s, std::string_view prefix);

// Blanks are space, tab, CR and LF.
constexpr bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::string_view trim_blanks(std::string_view s);
// trim_blanks on the string itself, without a new one.
void trim_blanks_in_place(std::string& s);
// Only ' ' on either side, nothing else.
std::string_view trim_spaces(std::string_view s);

// Two lower-case hex digits per byte, as digests are written.
std::string lower_hex(std::span<const unsigned char> bytes);

}  // namespace quillet::text
