/*
 * Checks, decodes, encodes and shortens UTF-8 text. The checking and decoding walks both advance
 * by the length valid_at reports; the first stops at a bad byte, the second replaces it and goes
 * on. Encoding works on one code point at a time, and shortening looks only for continuation
 * bytes.
 */
#include "core/utf8.h"

namespace quillet::utf8 {

namespace {
// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int sequence_length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 6) return 2;
    if ((c >> 4) == 14) return 3;
    if ((c >> 3) == 30) return 4;
    return 0;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence at s[i], 0 when it is not one.
int valid_at(std::string_view s, std::size_t i) {
    const int len = sequence_length(static_cast<unsigned char>(s[i]));
    // Tested before the loop, so a sequence cut short by the end of the text is invalid and is not
    // read past that end.
    if (len == 0 || i + len > s.size()) return 0;
    for (int k = 1; k < len; ++k)
        if (!continuation(static_cast<unsigned char>(s[i + k]))) return 0;
    return len;
}
}  // namespace

bool valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const int len = valid_at(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::u32string decode(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const int len = valid_at(s, i);
        if (len == 0) {
            out.push_back(U'\uFFFD');
            // Only one byte is passed over, so a good character right behind a bad lead byte is
            // still decoded.
            ++i;
            continue;
        }
        const unsigned char lead = s[i];
        // The mask keeps the lead byte's own bits, 0x1F for two bytes: C3 A9 gives 3, then 3 << 6
        // | 0x29 = 0xE9.
        char32_t cp = len == 1 ? lead : lead & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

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

std::string cut(const std::string& s, std::size_t max) {
    if (s.size() <= max) return s;
    // s[end] is the first byte left out. While it continues a character, the cut moves back, so C3
    // A9 with max 1 gives an empty string.
    std::size_t end = max;
    while (end > 0 && continuation(static_cast<unsigned char>(s[end]))) --end;
    return s.substr(0, end);
}

}  // namespace quillet::utf8
