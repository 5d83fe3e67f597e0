#include "core/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace quillet::utf8 {

namespace {
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence at s[i] and its code point; length 0 when it is not one.
int valid_at(std::string_view s, std::size_t i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    int len;
    char32_t min;
    // C0 and C1 could only start overlong forms, and F5 and up would lie above U+10FFFF, so they
    // fall through to 0, as does a continuation byte in first place. `min` is the smallest code
    // point that needs this length.
    if (lead >= 0xC2 && lead <= 0xDF) len = 2, cp = lead & 0x1Fu, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3, cp = lead & 0x0Fu, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) len = 4, cp = lead & 0x07u, min = 0x10000;
    else return 0;
    // A sequence cut off by the end of the text is invalid, and the loop below must not read past
    // it.
    if (i + static_cast<std::size_t>(len) > s.size()) return 0;
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if (!continuation(c)) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Catches what the lead byte alone cannot show: E0 80 80 is overlong, ED A0 80 is a surrogate,
    // F4 90 80 80 is too large.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}
}  // namespace

std::size_t sequence_length(std::string_view s, std::size_t at) {
    char32_t cp;
    return static_cast<std::size_t>(valid_at(s, at, cp));
}

bool valid(std::string_view s) {
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        // Feeds are mostly ASCII: skip it eight bytes at a time.
        while (i + 8 <= s.size()) {
            // Copied with memcpy because the text need not be aligned for a 64-bit read. The mask
            // finds a high bit in any of the eight bytes, whatever the byte order.
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, sizeof word);
            if (word & 0x8080808080808080u) break;
            i += 8;
        }
        if (i >= s.size()) break;
        const int len = valid_at(s, i, cp);
        if (len == 0) return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

namespace {
// The code points of the text, each byte that is no part of a valid sequence as `invalid` reads it.
template <class Invalid>
std::u32string decode_reading(std::string_view s, Invalid invalid) {
    std::u32string out;
    out.reserve(s.size());
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        const int len = valid_at(s, i, cp);
        out.push_back(len == 0 ? invalid(static_cast<unsigned char>(s[i])) : cp);
        // After a bad byte only that byte is skipped, so a valid sequence right behind it is still
        // found. ED A0 80 therefore gives three replacements, not one.
        i += len == 0 ? 1 : static_cast<std::size_t>(len);
    }
    return out;
}

template <class Invalid>
std::string valid_reading(std::string_view s, Invalid invalid) {
    if (valid(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (char32_t cp : decode_reading(s, invalid)) append(out, cp);
    return out;
}

char32_t replacement(unsigned char) { return U'\uFFFD'; }
// Latin-1 bytes equal their code points: a stray E9 becomes U+00E9, which append writes as C3 A9.
char32_t latin1(unsigned char byte) { return byte; }
}  // namespace

std::u32string decode(std::string_view s) { return decode_reading(s, replacement); }

std::string make_valid(std::string_view s) { return valid_reading(s, replacement); }

std::string read_invalid_as_latin1(std::string_view s) { return valid_reading(s, latin1); }

// Expects a valid code point and does not check it. The callers here pass what valid_at accepted,
// U+FFFD or a byte value.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string without_direction_overrides(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // All of them are three bytes: E2 80 AA-AE and E2 81 A6-A9.
        if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9)) {
                i += 3;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

std::string cut(const std::string& s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[end] is the first byte to be dropped. While it is a continuation byte the cut would split
    // a character, so it moves back: 61 E2 82 AC with max 3 ends at 1 and keeps only 61.
    std::size_t end = max;
    while (end > 0 && continuation(static_cast<unsigned char>(s[end]))) --end;
    return s.substr(0, end);
}

}  // namespace quillet::utf8
