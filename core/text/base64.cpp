/*
 * Converts between bytes and base64 text. The encoder works on groups of three bytes; the exact
 * decoder collects six bits per character and gives out a byte whenever eight are held. The
 * wrapped decoder only strips blanks and leaves the checking to the exact one.
 */
#include "core/text/base64.h"

#include "core/text/ascii.h"

#include <cstdint>

namespace quillet::text {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string encode_base64(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, data.size() - i);
        // Missing bytes count as zero, so the shifts are the same for a short last group: "M"
        // gives 0x4D0000, then "T", "Q" and two "=".
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

std::optional<std::string> decode_base64_exact(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Stops at two, so a third "=" reaches value_of and is refused, as is one in the middle.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    const std::size_t length = text.size() - padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int v = value_of(text[i]);
        if (v < 0) return std::nullopt;
        // Bits already used are shifted out at the top, harmless in an unsigned type: at most 12
        // are still needed at once.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

std::optional<std::string> decode_base64_wrapped(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (!is_ascii_blank(c)) compact += c;
    return decode_base64_exact(compact);
}

}  // namespace quillet::text
