#include "core_fixture.h"

namespace quillet::testing {
namespace {

using wxf::byte_string;
using wxf::part;

TEST(TextHelpers, MakeJoinsPartsAndDropsTheFirstEmptyOnes) {
    struct Case {
        std::vector<part> parts;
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
    for (auto c : cases) EXPECT_EQ(wxf::make(c.parts).data, c.expected);
}

TEST(TextHelpers, MakeChangesTheCallersListButKeepsTheLeadingBackslash) {
    std::vector<part> parts = {std::string(""), std::string("\\"), std::string("x")};
    wxf::make(parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(std::get<std::string>(parts[0]), "\\");
}

TEST(TextHelpers, PmtLeavesOutKeysAndKeepsOrder) {
    ordered_json r = {{"0", "k"}, {"feed", 1}, {"thread", 2}, {"title", "t"}};
    auto out = wxf::pmt(r, {"thread", "files", "feed"});
    EXPECT_EQ(out.dump(), R"({"0":"k","title":"t"})");
    EXPECT_EQ(r.size(), 4u);
}

TEST(TextHelpers, TtrWritesSecondsAsWords) {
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
    for (const auto& [n, text] : cases) EXPECT_EQ(wxf::ttr(n), text) << n;
    EXPECT_EQ(wxf::ttr(std::string("3661")), "1 hours 1 minutes and 1 seconds");
    EXPECT_THROW(wxf::ttr(std::string("12a")), wxf::error);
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
        EXPECT_EQ(wxf::date_text(std::mktime(&t)), "March " + text + ", 2024 at 09:05:07");
    }
}

}  // namespace
}  // namespace quillet::testing
