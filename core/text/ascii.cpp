/*
 * Compares, trims and converts text byte by byte, changing or matching only ASCII characters, so
 * the bytes of longer UTF-8 sequences pass through untouched.
 */
#include "core/text/ascii.h"

#include <algorithm>

namespace quillet::text {

std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = to_lower_ascii(c);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return to_lower_ascii(x) == to_lower_ascii(y); });
}

bool starts_with_ignoring_ascii_case(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equals_ignoring_ascii_case(s.substr(0, prefix.size()), prefix);
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_ascii_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_blank(s.back())) s.remove_suffix(1);
    return s;
}

void trim_blanks_in_place(std::string& s) {
    const std::string_view kept = trim_blanks(s);
    // The end goes first, because kept points into s: erasing the front first would move the
    // characters and spoil the offsets. For "  ab ", position 4 onward is erased, then the first
    // 2. A string of blanks only ends up empty.
    s.erase(static_cast<std::size_t>(kept.data() + kept.size() - s.data()));
    s.erase(0, static_cast<std::size_t>(kept.data() - s.data()));
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string lower_hex(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        // The high digit is written even when zero, so 0x0a gives "0a".
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

}  // namespace quillet::text
