/*
 * Builds chart feed addresses and reads the country list that supplies their codes. Codes are
 * checked when the list is read, because chart_address puts its argument into the path without
 * encoding it.
 */
#include "core/discovery/charts.h"

#include "core/discovery/answer_json.h"
#include "core/settings/services.h"
#include "core/text/ascii.h"

namespace quillet::discovery {

namespace {
// The ranges are spelled out so that the result does not depend on the locale and bytes of
// non-ASCII letters fail.
bool is_country_code(const std::string& code) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return code.size() == 2 && letter(code[0]) && letter(code[1]);
}
}  // namespace

std::string charts_base() { return service_base(service::charts); }

// "US" and 25 give base + "/api/v2/us/podcasts/top/25/podcasts.rss".
std::string chart_address(const std::string& base, std::string_view country_code, int size) {
    return base + "/api/v2/" + text::to_lower_ascii(country_code) + "/podcasts/top/" + std::to_string(size) +
           "/podcasts.rss";
}

std::optional<std::vector<country>> read_countries(std::string_view json_text) {
    const auto table = parse_answer(json_text);
    if (!table || !table->is_array() || table->empty()) return std::nullopt;
    std::vector<country> out;
    for (const auto& pair : *table) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
        country c{pair[0].get<std::string>(), pair[1].get<std::string>()};
        // One bad code refuses the whole list, not just its pair.
        if (!is_country_code(c.code)) return std::nullopt;
        out.push_back(std::move(c));
    }
    return out;
}

std::optional<std::vector<country>> load_countries() {
    const auto text = shipped_file_text(kCountryFileName);
    if (!text) return std::nullopt;
    return read_countries(*text);
}

}  // namespace quillet::discovery
