// Small text helpers the screens share.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace quillet::text {

// UTF-8 bytes as a value of their own kind: never equal to a text.
struct byte_string {
    std::string data;
    bool operator==(const byte_string&) const = default;
};
using text_part = std::variant<std::string, byte_string, long long>;

// Joins parts into one byte string. Drops the first empty text and the first empty
// byte part from `parts` itself, and leaves out a leading lone backslash.
byte_string join_parts(std::vector<text_part>& parts);
std::string concatenate(const std::vector<std::string>& texts);
// A copy of `record` without `keys`, in the record's order.
nlohmann::ordered_json without_keys(const nlohmann::ordered_json& record, const std::vector<std::string>& keys);
// Seconds as words: "59 seconds", "1 minutes 0 seconds", "1 hours 1 minutes and 1 seconds".
std::string seconds_as_words(double seconds);
// The same for a text of digits; throws std::invalid_argument for anything else.
std::string seconds_as_words(const std::string& digits);

}  // namespace quillet::text
