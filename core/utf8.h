// Small UTF-8 tools for names and text the program builds itself.
#pragma once

#include <string>
#include <string_view>

namespace quillet::utf8 {

bool valid(std::string_view s);
// Invalid bytes become U+FFFD.
std::u32string decode(std::string_view s);
void append(std::string& out, char32_t cp);
// At most `max` bytes, never splitting a character.
std::string cut(const std::string& s, std::size_t max);

}  // namespace quillet::utf8
