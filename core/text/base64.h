// Base64 (the standard alphabet with '=' padding). Each decoder is named for what
// it accepts; anything else gives nothing, never a guess.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::text {

std::string encode_base64(std::string_view data);

// Whole groups of four, the alphabet only, at most two '=' at the very end.
std::optional<std::string> decode_base64_exact(std::string_view text);

// The same after dropping blanks (CR, LF, tab, space), as base64 in documents is
// wrapped into lines.
std::optional<std::string> decode_base64_wrapped(std::string_view text);

}  // namespace quillet::text
