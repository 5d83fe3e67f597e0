// The shipped country list and directory categories, the chart addresses made from
// them, and the choice of categories.
#include "core/discovery/categories.h"
#include "core/discovery/charts.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace quillet;
using namespace quillet::discovery;

namespace {

// Checks the readers of country and category lists on short JSON texts, then the shipped lists
// against reference lists where the machine has them. The readers take all or nothing: one
// malformed entry gives an empty optional instead of a shorter list. The shipped lists are
// compared as sets of pairs, so their order in the file does not matter. Two smaller parts need no
// files: chart_address, which puts the country code into the path in lower case, and
// category_choice, which turns ticked rows into a comma-separated list of ids.
TEST(Charts, AddressesFollowCountryAndSize) {
    EXPECT_EQ(chart_address("https://charts.example", "GB", 25),
              "https://charts.example/api/v2/gb/podcasts/top/25/podcasts.rss");
    EXPECT_EQ(chart_address("https://charts.example", "gb", 25),
              "https://charts.example/api/v2/gb/podcasts/top/25/podcasts.rss");
    EXPECT_EQ(std::vector<int>(kChartSizes.begin(), kChartSizes.end()),
              (std::vector<int>{10, 15, 20, 25, 30, 35, 40, 45, 50}));
}

// The code of a good entry is kept as written, "us" in lower case, since chart_address does its
// own lowering.
TEST(Charts, CountryListsMustBeListsOfPairs) {
    const auto read = read_countries(R"([["GB","United Kingdom"],["us","United States"]])");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[1].code, "us");
    EXPECT_EQ((*read)[1].name, "United States");
    // Besides wrong shapes and types, this covers codes that are not two letters: "../x" matters
    // because the code becomes part of an address path. In the last text a good pair stands before
    // the 5, and still nothing is returned.
    for (const char* bad : {"", "{}", "[]", R"([["GB"]])", R"([["GB","A","B"]])", R"([[1,"A"]])",
                            R"([["../x","A"]])", R"([["G","A"]])", R"([["GB",null]])", R"([["GB","A"],5])"})
        EXPECT_FALSE(read_countries(bad)) << bad;
}

TEST(Charts, ShippedCountryListHoldsEveryIsoCountryOnceByName) {
    const auto countries = load_countries();
    ASSERT_TRUE(countries) << "data/itunes_countrycodes.json";
    EXPECT_EQ(countries->size(), 249u);
    std::set<std::string> names, codes;
    for (const auto& c : *countries) {
        names.insert(c.name);
        codes.insert(c.code);
    }
    // The sets drop duplicates, so equal sizes mean that no name occurs twice; the next line does
    // the same for codes.
    EXPECT_EQ(names.size(), countries->size()) << "names are how a country is picked: each once";
    EXPECT_EQ(codes.size(), countries->size());
    EXPECT_TRUE(codes.count("GB") && names.count("United Kingdom"));

    // The same pairs as Debian's iso-codes, where that package is installed.
    const std::filesystem::path iso = "/usr/share/iso-codes/json/iso_3166-1.json";
    // Skipping leaves the test here, so the checks that need no reference stand above it and still
    // count.
    if (!std::filesystem::exists(iso)) GTEST_SKIP() << "iso-codes is not installed";
    // Pairs, not separate sets of codes and names: two countries with swapped names would
    // otherwise go unnoticed.
    std::set<std::pair<std::string, std::string>> expected, shipped;
    const auto iso_codes = nlohmann::json::parse(platform::read_file(iso));
    for (const auto& c : iso_codes["3166-1"])
        expected.emplace(c["alpha_2"].get<std::string>(), c["name"].get<std::string>());
    for (const auto& c : *countries) shipped.emplace(c.code, c.name);
    EXPECT_EQ(shipped, expected);
}

// Capitals come before small letters in character codes, so "Zoo" stands before "apple". Each id
// moves with its name: Arts is second in the text but first in the result, still with id 1.
TEST(Categories, AreSortedByCharacterCodesWithTheirIds) {
    const auto read = read_categories(R"([[2,"Zoo"],[1,"Arts"],[3,"apple"],[4,"Books"]])");
    ASSERT_TRUE(read);
    std::vector<std::string> names;
    for (const auto& c : *read) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Arts", "Books", "Zoo", "apple"}));
    EXPECT_EQ(read->front().id, 1);
    // Covers a number written as text, a missing and a surplus member, and an object in place of
    // the list.
    for (const char* bad : {"", "[]", R"([["1","Arts"]])", R"([[1]])", R"([[1,"Arts",2]])", R"({"1":"Arts"})"})
        EXPECT_FALSE(read_categories(bad)) << bad;
}

TEST(Categories, TicksAreKeptInTheirOrderAndASecondTickTakesOneBack) {
    category_choice choice({{1, "Arts"}, {2, "Books"}, {9, "Business"}, {77, "Society"}});
    // Nothing ticked is an empty optional, not an empty string, so a caller can tell it from a
    // list of ids.
    EXPECT_EQ(choice.chosen_ids(), std::nullopt);
    EXPECT_EQ(choice.row(0), "Unchecked: Arts");
    choice.toggle(0);
    choice.toggle(1);
    choice.toggle(0);
    EXPECT_EQ(choice.row(0), "Unchecked: Arts");
    EXPECT_EQ(choice.row(1), "Checked: Books");
    EXPECT_EQ(choice.chosen_ids(), "2");
    choice.toggle(1);
    choice.toggle(3);
    choice.toggle(2);
    // Row 3 was ticked before row 2, so 77 precedes 9 although the list has them the other way
    // round. Books was ticked and taken back, and leaves neither an id nor a comma.
    EXPECT_EQ(choice.chosen_ids(), "77,9") << "in the order ticked, never with a comma at either end";
    // Four categories make rows 0 to 3, so row 4 does not exist and toggle reports false.
    EXPECT_FALSE(choice.toggle(4));
}

TEST(Categories, ShippedListHoldsTheDirectorysCategories) {
    const auto shipped = load_categories();
    ASSERT_TRUE(shipped) << "data/cats.dat";
    const char* shared = std::getenv("QUILLET_SHARED_DIR");
    const std::filesystem::path reference =
        shared ? std::filesystem::path(shared) / "data" / "directory-categories.json" : std::filesystem::path();
    // The variable is tested first, as the path is empty without it.
    if (!shared || !std::filesystem::exists(reference)) GTEST_SKIP() << "../shared/data is not present";
    std::set<std::pair<long long, std::string>> expected, got;
    for (const auto& pair : nlohmann::json::parse(platform::read_file(reference)))
        expected.emplace(pair[0].get<long long>(), pair[1].get<std::string>());
    for (const auto& c : *shipped) got.emplace(c.id, c.name);
    // Counted after the set has dropped repeated pairs, so a duplicate in the shipped file cannot
    // make up for a missing category.
    EXPECT_EQ(got.size(), 112u);
    EXPECT_EQ(got, expected);
}

}  // namespace
