#include "core/net/psl.h"

#include <gtest/gtest.h>

namespace net = quillet::net;

namespace {

struct split_case {
    const char* input;
    const char* subdomain;
    const char* registered_domain;
    const char* public_suffix;
};

TEST(SplitDomain, Table) {
    const split_case cases[] = {
        {"https://feeds.bbci.co.uk/news/rss.xml", "feeds", "bbci", "co.uk"},
        {"http://www.example.com/feed", "www", "example", "com"},
        {"example.com", "", "example", "com"},
        {"a.b.example.com", "a.b", "example", "com"},
        {"http://user:p@ss@Feeds.Example.COM:8080/rss?x=1#top", "feeds", "example", "com"},
        {"www.city.kawasaki.jp", "www", "city", "kawasaki.jp"},  // an exception to a wildcard rule
        {"news.foo.kawasaki.jp", "", "news", "foo.kawasaki.jp"},  // the wildcard itself
        {"me.blogspot.com", "me", "blogspot", "com"},  // private entries do not count
        {"http://127.0.0.1:8080/feed", "", "127.0.0.1", ""},
        {"http://[::1]:8080/feed", "", "::1", ""},
        {"http://localhost:631/", "", "localhost", ""},
        {"intranet.corp", "intranet", "corp", ""},
        {"co.uk", "", "", "co.uk"},
        {"example.com.", "", "example", "com"},
        {"http://Bücher.example.DE/", "bücher", "example", "de"},
        {"https://www.MÜNCHEN.de/", "www", "münchen", "de"},
        {"http://xn--mnchen-3ya.de/", "", "xn--mnchen-3ya", "de"},
        {"пример.рф", "", "пример", "рф"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = net::split_domain(c.input);
        EXPECT_EQ(parts.subdomain, c.subdomain) << c.input;
        EXPECT_EQ(parts.registered_domain, c.registered_domain) << c.input;
        EXPECT_EQ(parts.public_suffix, c.public_suffix) << c.input;
    }
}

}  // namespace
