#include "core/engine/feed_checker.h"
#include "core/text/text_helpers.h"

#include <gtest/gtest.h>

#include <ctime>

namespace quillet::testing {
namespace {

using text::byte_string;
using text::text_part;

TEST(TextHelpers, JoinPartsJoinsAndDropsTheFirstEmptyOnes) {
    struct Case {
        std::vector<text_part> parts;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{std::string("ab"), 12LL, byte_string{"cd"}}, "ab12cd"},
        {{std::string(""), std::string("\\"), std::string("x")}, "x"},
        {{std::string(""), std::string(""), std::string("\\"), std::string("x")}, "\\x"},
        {{byte_string{""}, byte_string{"\\"}, std::string("name")}, "name"},
        {{-5LL, std::string("s")}, "-5s"},
        {{}, ""},
    };
    for (auto c : cases) EXPECT_EQ(text::join_parts(c.parts).data, c.expected);
}

TEST(TextHelpers, JoinPartsChangesTheCallersListButKeepsTheLeadingBackslash) {
    std::vector<text_part> parts = {std::string(""), std::string("\\"), std::string("x")};
    text::join_parts(parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(std::get<std::string>(parts[0]), "\\");
}

TEST(TextHelpers, WithoutKeysLeavesOutKeysAndKeepsOrder) {
    nlohmann::ordered_json r = {{"0", "k"}, {"feed", 1}, {"thread", 2}, {"title", "t"}};
    auto out = text::without_keys(r, {"thread", "files", "feed"});
    EXPECT_EQ(out.dump(), R"({"0":"k","title":"t"})");
    EXPECT_EQ(r.size(), 4u);
}

TEST(TextHelpers, SecondsAsWords) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0 seconds"},
        {59.9, "59 seconds"},
        {60, "1 minutes 0 seconds"},
        {3599, "59 minutes 59 seconds"},
        {3600, "1 hours 0 minutes and 0 seconds"},
        {3661, "1 hours 1 minutes and 1 seconds"},
        {90061, "25 hours 1 minutes and 1 seconds"},
        {-5, "-5 seconds"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(text::seconds_as_words(n), text) << n;
    EXPECT_EQ(text::seconds_as_words(std::string("3661")), "1 hours 1 minutes and 1 seconds");
    EXPECT_THROW(text::seconds_as_words(std::string("12a")), std::invalid_argument);
}

TEST(TextHelpers, DateTextUsesOrdinalDays) {
    const std::vector<std::pair<int, std::string>> days = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},  {4, "4th"},
                                                           {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                           {22, "22nd"}, {23, "23rd"}, {31, "31st"}};
    for (const auto& [day, text] : days) {
        std::tm t{};
        t.tm_year = 2024 - 1900;
        t.tm_mon = 2;
        t.tm_mday = day;
        t.tm_hour = 9;
        t.tm_min = 5;
        t.tm_sec = 7;
        t.tm_isdst = -1;
        EXPECT_EQ(check_date_text(std::mktime(&t)), "March " + text + ", 2024 at 09:05:07");
    }
}

}  // namespace
}  // namespace quillet::testing
