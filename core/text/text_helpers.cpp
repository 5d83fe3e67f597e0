/*
 * Joins mixed text and byte parts, concatenates texts, copies a JSON record without some keys, and
 * puts seconds into words. The functions share no state. The digit-string form of seconds_as_words
 * parses its text and hands the number to the double form, so both word it alike.
 */
#include "core/text/text_helpers.h"

#include <stdexcept>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillet::text {

namespace {
// Looks only at parts holding a T, so an empty text and an empty byte part are separate cases. At
// most one part goes; later empty ones stay.
template <class T>
void erase_first(std::vector<text_part>& parts, const T& empty) {
    auto it = std::find_if(parts.begin(), parts.end(), [&](const text_part& p) {
        auto* v = std::get_if<T>(&p);
        return v && *v == empty;
    });
    if (it != parts.end()) parts.erase(it);
}

bool is_lone_backslash(const text_part& p) {
    if (auto* t = std::get_if<std::string>(&p)) return *t == "\\";
    if (auto* b = std::get_if<byte_string>(&p)) return b->data == "\\";
    return false;
}
}  // namespace

byte_string join_parts(std::vector<text_part>& parts) {
    erase_first(parts, std::string());
    erase_first(parts, byte_string{});
    byte_string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The index counts after the erasing: an empty text, a backslash and "a" give just "a". A
        // lone backslash further on is kept.
        if (i == 0 && is_lone_backslash(parts[i])) continue;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) out.data += v;
                else if constexpr (std::is_same_v<T, byte_string>) out.data += v.data;
                else out.data += std::to_string(v);
            },
            parts[i]);
    }
    return out;
}

std::string concatenate(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += t;
    return out;
}

nlohmann::ordered_json without_keys(const nlohmann::ordered_json& record, const std::vector<std::string>& keys) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [k, v] : record.items())
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) out[k] = v;
    return out;
}

std::string seconds_as_words(double seconds) {
    // The fraction is cut off, so 59.9 gives "59 seconds". For 3661, n / 3600 is 1 and r is 61,
    // which gives 1 minute and 1 second more.
    const long long n = static_cast<long long>(std::trunc(seconds));
    if (n < 60) return std::to_string(n) + " seconds";
    if (n < 3600) return std::to_string(n / 60) + " minutes " + std::to_string(n % 60) + " seconds";
    const long long r = n % 3600;
    return std::to_string(n / 3600) + " hours " + std::to_string(r / 60) + " minutes and " + std::to_string(r % 60) +
           " seconds";
}

std::string seconds_as_words(const std::string& digits) {
    long long n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Parsing stops at the first byte that does not fit, so `end` exposes trailing text as in
    // "12x"; `ec` reports a number too large for long long.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
        throw std::invalid_argument("Not a number of seconds: " + digits);
    return seconds_as_words(static_cast<double>(n));
}

}  // namespace quillet::text
