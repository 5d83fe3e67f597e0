// UTF-8, strictly: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <string>
#include <string_view>

namespace quillet::utf8 {

bool valid(std::string_view s);
// Bytes of the valid sequence that starts at s[at]; 0 when none starts there.
std::size_t sequence_length(std::string_view s, std::size_t at);
// Each byte that does not start a valid sequence becomes U+FFFD.
std::u32string decode(std::string_view s);
// The text with every invalid byte replaced by U+FFFD: always valid.
std::string make_valid(std::string_view s);
// The text with every byte that is no part of a valid sequence read as Latin-1, as in
// names from systems that wrote them so: always valid, and no byte is lost.
std::string read_invalid_as_latin1(std::string_view s);
void append(std::string& out, char32_t cp);
// The text without the embedding, override and isolate controls (U+202A-U+202E,
// U+2066-U+2069), which can make shown text read as something else.
std::string without_direction_overrides(std::string_view s);
// At most `max` bytes, never splitting a character.
std::string cut(const std::string& s, std::size_t max);

}  // namespace quillet::utf8
