// Reading JSON from outside services and shipped files without trusting it: a bounded
// nesting depth, and members read only when they have the expected kind.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quillet::discovery {

// Deeper answers are refused: no service nests this far, and a hostile one could.
inline constexpr int kMaxAnswerDepth = 64;

// The document, or nothing when the body is not JSON or nests too deep.
std::optional<nlohmann::json> parse_answer(std::string_view body);

// The text of a file that ships with the program; nothing when it is missing or unreadable.
std::optional<std::string> shipped_file_text(const char* name);

// The member when it is a text; nothing for a missing member or one of another kind.
std::optional<std::string> text_member(const nlohmann::json& record, const char* name);
// As text_member, but numbers and flags are given as their JSON text too.
std::optional<std::string> shown_member(const nlohmann::json& record, const char* name);
// A whole number of at least 0, given as a number or as a text of digits.
std::optional<long long> number_member(const nlohmann::json& record, const char* name);

}  // namespace quillet::discovery
