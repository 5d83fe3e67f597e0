/*
 * Parses JSON with a nesting limit and reads single members from it, turning bad input into an
 * empty optional instead of an exception. The member readers accept any JSON value as the record
 * and check that it is an object before they look inside.
 */
#include "core/discovery/answer_json.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <charconv>
#include <climits>

namespace quillet::discovery {

namespace {
// Thrown because returning false from the callback would merely drop the value and parse on.
struct too_deep {};
}  // namespace

std::optional<nlohmann::json> parse_answer(std::string_view body) {
    const auto depth_limit = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // The outermost list or object starts at depth 0, so 64 nested levels pass and the 65th
        // throws.
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxAnswerDepth)
            throw too_deep{};
        return true;
    };
    try {
        return nlohmann::json::parse(body, depth_limit);
    } catch (const nlohmann::json::exception&) {
    } catch (const too_deep&) {
    }
    return std::nullopt;
}

std::optional<std::string> shipped_file_text(const char* name) {
    const auto path = platform::find_data_file(name);
    if (!path) return std::nullopt;
    try {
        return platform::read_file(*path);
    } catch (const platform::file_error&) {
        return std::nullopt;
    }
}

std::optional<std::string> text_member(const nlohmann::json& record, const char* name) {
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(name);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> shown_member(const nlohmann::json& record, const char* name) {
    if (auto text = text_member(record, name)) return text;
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(name);
    if (it == record.end() || !(it->is_number() || it->is_boolean())) return std::nullopt;
    return it->dump();
}

std::optional<long long> number_member(const nlohmann::json& record, const char* name) {
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(name);
    if (it == record.end()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<unsigned long long>() <= static_cast<unsigned long long>(LLONG_MAX))
        return static_cast<long long>(it->get<unsigned long long>());
    // An unsigned number above LLONG_MAX also gets here, turns negative in the conversion and is
    // refused: 9223372036854775808 becomes LLONG_MIN.
    if (it->is_number_integer() && it->get<long long>() >= 0) return it->get<long long>();
    if (!it->is_string()) return std::nullopt;
    const std::string& digits = it->get_ref<const std::string&>();
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The sign test is needed for "-0", which would parse as 0. "12a" fails because parsing stops
    // early, and too many digits give an error; "007" is accepted as 7.
    if (digits.empty() || digits.front() == '-' || error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

}  // namespace quillet::discovery
