#include "core/text/address.h"
#include "core/text/ascii.h"
#include "core/text/base64.h"
#include "core/text/json_text.h"
#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace quillet;
using text::is_web_address;

TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
    const struct {
        std::string_view address;
        bool web;
    } cases[] = {
        {"http://example.com", true},
        {"https://example.com/feed.xml?x=1#top", true},
        {"HTTPS://Example.COM/", true},
        {"hTtP://example.com:8080/path", true},
        {"http://user:pass@example.com/", true},
        {"http://[::1]:8080/", true},
        {"http://127.0.0.1/", true},
        {"https://example.com/with space", true},
        {"http://", false},
        {"https:///path", false},
        {"http://:80/", false},
        {"http://user@/", false},
        {"http://[]/", false},
        {"http://[::1/", false},
        {"http://example.com:80a/", false},
        {"http://exa mple.com/", false},
        {"http:example.com", false},
        {"ftp://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"example.com", false},
        {" http://example.com", false},
        {"", false},
        {"https://example.com/\nSet-Cookie: x", false},
        {"https://example.com/\x7f", false},
        {std::string_view("https://example.com/\0x", 22), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_web_address(c.address), c.web);
    }
}

TEST(WebAddress, PartsWithoutUserInfo) {
    const struct {
        std::string_view address;
        std::string without_userinfo, host;
    } cases[] = {
        {"http://bob:pw@example.com:8080/feed?a=b", "http://example.com:8080/feed?a=b", "example.com"},
        {"https://bob@Example.org./x@y", "https://Example.org./x@y", "Example.org"},
        {"http://[::1]:80/", "http://[::1]:80/", "::1"},
        {"mailto:bob@example.com", "mailto:bob@example.com", "example.com"},
        {"feeds.example.com", "feeds.example.com", "feeds.example.com"},
        {"http://a:b@c:d@host/", "http://host/", "host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(text::without_userinfo(c.address), c.without_userinfo);
        EXPECT_EQ(text::host_of(c.address), c.host);
    }
}

TEST(WebAddress, PercentEncodingLeavesOnlyUnreservedBytes) {
    EXPECT_EQ(text::percent_encode("Quillet RSS v3.9 amd64.deb"), "Quillet%20RSS%20v3.9%20amd64.deb");
    EXPECT_EQ(text::percent_encode("a&b=c/d?e#f%g+h"), "a%26b%3Dc%2Fd%3Fe%23f%25g%2Bh");
    EXPECT_EQ(text::percent_encode("-._~AZaz09"), "-._~AZaz09");
    EXPECT_EQ(text::percent_encode("\xC3\xA9\n"), "%C3%A9%0A");
}

TEST(Utf8, StrictAboutOverlongsSurrogatesAndRange) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xC3\xA9t\xC3\xA9", true},                  // "été"
        {"\xF0\x9F\x8E\xA7", true},                    // U+1F3A7
        {"\xF4\x8F\xBF\xBF", true},                    // U+10FFFF
        {"\xC0\xAF", false},                            // overlong "/"
        {"\xE0\x80\xAF", false},                        // overlong "/"
        {"\xF0\x80\x80\xAF", false},                    // overlong "/"
        {"\xED\xA0\x80", false},                        // surrogate U+D800
        {"\xF4\x90\x80\x80", false},                    // above U+10FFFF
        {"\xC3", false},                                // cut short
        {"\xA9", false},                                // a lone continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::valid(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
        EXPECT_TRUE(utf8::valid(utf8::make_valid(c.bytes)));
        if (c.valid) {
            EXPECT_EQ(utf8::make_valid(c.bytes), c.bytes);
        }
    }
    EXPECT_EQ(utf8::make_valid("a\xC3"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8::cut("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9");
}

// Names written by systems that use Latin-1: valid sequences stay, every other byte is
// the Latin-1 character of its value, so nothing is lost.
TEST(Utf8, BytesOfNoValidSequenceAreReadAsLatin1) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"Caf\xE9", "Caf\xC3\xA9"},
        {"\xC3\xA9t\xE9", "\xC3\xA9t\xC3\xA9"},             // UTF-8 beside Latin-1
        {"\xC3", "\xC3\x83"},                                 // cut short
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},           // a surrogate's bytes
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8::read_invalid_as_latin1(bytes), text) << bytes;
}

TEST(Utf8, DirectionOverridesAreDropped) {
    // "evil\u202Egpj.exe" reads as "evilexe.jpg"; each control from U+202A to U+202E
    // and U+2066 to U+2069 goes, other marks and letters stay.
    EXPECT_EQ(utf8::without_direction_overrides("evil\xE2\x80\xAEgpj.exe"), "evilgpj.exe");
    EXPECT_EQ(utf8::without_direction_overrides("\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
                                                "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9x"),
              "x");
    EXPECT_EQ(utf8::without_direction_overrides("\xE2\x80\x8F\xE2\x80\xA9\xE2\x81\xAA\xD7\xA9"),
              "\xE2\x80\x8F\xE2\x80\xA9\xE2\x81\xAA\xD7\xA9");  // RLM, paragraph separator, U+206A, Hebrew shin
    EXPECT_EQ(utf8::without_direction_overrides("\xE2\x80"), "\xE2\x80");
}

TEST(Base64, EachDecoderTakesOnlyWhatItsNameSays) {
    const struct {
        std::string text;
        std::optional<std::string> exact, wrapped;
    } cases[] = {
        {"aGVsbG8=", "hello", "hello"},
        {"aGVs\nbG8=", std::nullopt, "hello"},
        {"aGVsbG8", std::nullopt, std::nullopt},    // not whole groups
        {"aGV*bG8=", std::nullopt, std::nullopt},   // outside the alphabet
        {"eyJhIjoxfQ==", "{\"a\":1}", "{\"a\":1}"},
        {"{\"a\":1}", std::nullopt, std::nullopt},  // JSON is not base64
        {"", "", ""},
        {"a===", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text::decode_base64_exact(c.text), c.exact);
        EXPECT_EQ(text::decode_base64_wrapped(c.text), c.wrapped);
    }
    for (const std::string& plain : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xFF\x10", 3)})
        EXPECT_EQ(text::decode_base64_exact(text::encode_base64(plain)), plain);
}

TEST(Ascii, CaseAndBlanksTouchOnlyAscii) {
    EXPECT_EQ(text::to_lower_ascii("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
    EXPECT_TRUE(text::equals_ignoring_ascii_case("HTTP", "http"));
    EXPECT_FALSE(text::equals_ignoring_ascii_case("http", "https"));
    EXPECT_TRUE(text::starts_with_ignoring_ascii_case("HTTPS://x", "https://"));
    EXPECT_EQ(text::trim_blanks(" \t a b \r\n"), "a b");
    EXPECT_EQ(text::trim_spaces(" \ta "), "\ta");
}

// The fast writer's text is the library's own, escapes, nesting and numbers included,
// and a text that is not UTF-8 is refused as the library refuses it.
TEST(JsonText, TheSameTextAsTheLibrary) {
    using json = nlohmann::ordered_json;
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    const json cases[] = {
        json("plain"),
        json(controls + "\"\\/\x7f end"),
        json("caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xa7 \"quoted\""),
        json(""),
        json::object(),
        json::array(),
        json{{"b", 1}, {"a", json::array({-7, 3.25, 1e300, true, false, nullptr})}, {"tab\tkey", "v"}},
        json{{"nested", json{{"deeper", json::array({json::object(), json::array({"x"})})}}}},
        json(std::numeric_limits<std::int64_t>::min()),
        json(std::numeric_limits<std::uint64_t>::max()),
        json(0.1),
    };
    for (const auto& value : cases) {
        std::string out = "kept:";
        text::append_json(out, value);
        EXPECT_EQ(out, "kept:" + value.dump());
    }
    // Each byte to escape at every place of an eight-byte stretch, beside text to pass over.
    for (const char special : {'"', '\\', '\x01', '\x1f', '\n'})
        for (std::size_t at = 0; at < 17; ++at) {
            const json value(std::string(at, 'a') + special + "\xc3\xa9" + std::string(17 - at, '~'));
            std::string out;
            text::append_json(out, value);
            EXPECT_EQ(out, value.dump()) << at;
        }
    for (const std::string bad : {"\xff", "a\xc3", "\xed\xa0\x80", "\xc0\xaf", "plain text\xff", "\xc3\xa9 and then\xe2\x80",
                                  "\"escaped\" \xf4\x90\x80\x80 beyond"}) {
        std::string out;
        EXPECT_THROW(text::append_json(out, json{{"k", bad}}), nlohmann::json::type_error);
    }
}
