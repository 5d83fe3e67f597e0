#include "platform/links.h"

#include <gtest/gtest.h>

using quillet::platform::is_web_address;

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
