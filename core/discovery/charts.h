// The chart service's top-podcast feeds: one feed address per country and size, and
// the country list that ships in "itunes_countrycodes.json".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::discovery {

inline constexpr const char* kCountryFileName = "itunes_countrycodes.json";

// The chart service's address: QUILLET_CHARTS_BASE, else the real service.
std::string charts_base();

// How many podcasts a chart may hold: 10 to 50 in steps of 5.
inline constexpr std::array<int, 9> kChartSizes{10, 15, 20, 25, 30, 35, 40, 45, 50};

// base + "/api/v2/" + the code in lower case + "/podcasts/top/" + size + "/podcasts.rss".
std::string chart_address(const std::string& base, std::string_view country_code, int size);

struct country {
    std::string code;  // two letters, as the file gives them
    std::string name;
};

// A JSON list of [code, name] pairs, in file order; nothing when the text is anything
// else, holds no pair, or a code that is not two letters.
std::optional<std::vector<country>> read_countries(std::string_view json_text);
// The shipped file, read anew; nothing when it is missing, unreadable or not a list.
std::optional<std::vector<country>> load_countries();

}  // namespace quillet::discovery
