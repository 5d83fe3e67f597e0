#include "core/text/json_text.h"

#include "core/text/utf8.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillet::text {

namespace {

using json = nlohmann::ordered_json;

void append_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
}

// Whether any of the eight bytes is below 0x20, '"' or '\\' (exact, by the usual
// word tricks: a byte's high bit is set in `(x - ones * n) & ~x & highs` only when
// some byte of x is below n).
bool needs_escape(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    const auto below = [&](std::uint64_t x, std::uint64_t n) { return (x - ones * n) & ~x & highs; };
    return below(word, 0x20) | below(word ^ (ones * '"'), 1) | below(word ^ (ones * '\\'), 1);
}

// One pass both checks the text is UTF-8 and escapes it: every byte of a longer
// sequence is 0x80 or above, so only ASCII needs escapes.
void append_string(std::string& out, std::string_view s) {
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const std::size_t start = out.size();
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size();) {
        // Most texts are plain ASCII for long stretches: pass them eight bytes at a time.
        while (i + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, sizeof word);
            if ((word & highs) || needs_escape(word)) break;
            i += 8;
        }
        if (i >= s.size()) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8::sequence_length(s, i);
            if (length == 0) {
                out.resize(start);
                out += json(s).dump();  // the library's own refusal
                return;
            }
            i += length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(s.substr(run, i - run));
        append_escape(out, c);
        run = ++i;
    }
    out.append(s.substr(run));
    out += '"';
}

template <class Number>
void append_integer(std::string& out, Number n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

}  // namespace

void append_json(std::string& out, const json& value) {
    switch (value.type()) {
        case json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.get_ref<const json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                append_string(out, key);
                out += ':';
                append_json(out, item);
            }
            out += '}';
            return;
        }
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value.get_ref<const json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                append_json(out, item);
            }
            out += ']';
            return;
        }
        case json::value_t::string: append_string(out, value.get_ref<const json::string_t&>()); return;
        case json::value_t::number_integer: append_integer(out, value.get<json::number_integer_t>()); return;
        case json::value_t::number_unsigned: append_integer(out, value.get<json::number_unsigned_t>()); return;
        default: out += value.dump();  // null, true, false, floating numbers and binary, as the library writes them
    }
}

}  // namespace quillet::text
