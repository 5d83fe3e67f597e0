// The feed search service's client against a stand-in: the query as typed, the
// records read from the answer, the address to subscribe to and the information rows.
#include "discovery_services.h"

#include "core/discovery/feed_search.h"
#include "core/discovery/search_term.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::discovery;
using namespace quillet::testing;

namespace {

// The cleaned term and the length check are tried together: "  ab  " has six bytes but shrinks to
// two characters and fails, while " abc " shrinks to three and passes.
TEST(SearchTerm, SpacesAroundAreDroppedAndThreeCharactersAreNeeded) {
    EXPECT_EQ(search_term("  ab  "), "ab");
    EXPECT_EQ(search_term("\tab c "), "\tab c") << "only spaces are dropped";
    EXPECT_FALSE(is_long_enough(search_term("  ab  ")));
    EXPECT_TRUE(is_long_enough(search_term(" abc ")));
    // Each pair of bytes here is one UTF-8 character, so the length is counted in characters: four
    // bytes fall short, and six bytes holding three characters pass.
    EXPECT_FALSE(is_long_enough("\xC3\xA9\xC3\xA9")) << "two characters in four bytes";
    EXPECT_TRUE(is_long_enough("\xC3\xA9\xC3\xA9\xC3\xA9"));
}

TEST(FeedSearchRequest, SendsTheTextAsTypedAsOneQueryValue) {
    // The request does no trimming: the spaces at both ends must reach the service as %20. The
    // characters &, =, # and + would split the query, cut it off or turn into a space if they went
    // out unescaped.
    const net::request req = feed_search_request("http://127.0.0.1:1", " a&b=c#d+e ");
    EXPECT_EQ(req.url, "http://127.0.0.1:1/v3/search/feeds/?query=%20a%26b%3Dc%23d%2Be%20&count=20");
    EXPECT_EQ(req.method, "GET");
    EXPECT_GT(req.connect_timeout_s, 0);
    EXPECT_GT(req.total_timeout_s, 0) << "a silent service never holds the search for ever";
    EXPECT_GT(req.max_body_bytes, 0u);
}

TEST(FeedSearch, ReadsTheResultsInTheServicesOrder) {
    FeedSearchServer service;
    // The array mixes a full record, one with only an id, one with values of unexpected types, and
    // a bare number. Only the number is dropped, which leaves three results in the order of the
    // array.
    service.answers(R"({"results":[
        {"id":"feed/https://example.org/a.xml","title":"A","language":"en","websiteTitle":"Site A",
         "website":"https://example.org","description":"<p>word &amp; other</p>","topics":["tech","news"],"score":9},
        {"id":"https://example.org/b.xml"},
        {"title":"Numbers","language":7,"website":null,"topics":["ok",3,null]},
        42
    ],"hint":"x"})");
    const auto found = search_feeds(service.base(), " tech ");
    ASSERT_TRUE(found);
    EXPECT_EQ(service.queries(), std::vector<std::string>{" tech "});
    ASSERT_EQ(found->size(), 3u) << "records without a title stay; what is no record goes";
    EXPECT_EQ((*found)[0].title, "A");
    EXPECT_EQ(subscription_address((*found)[0]), "https://example.org/a.xml");
    EXPECT_EQ((*found)[1].title, std::nullopt);
    EXPECT_EQ(subscription_address((*found)[1]), "https://example.org/b.xml") << "no prefix: as it is";
    // This record has no id, so there is no address at all, which differs from an empty one.
    EXPECT_EQ(subscription_address((*found)[2]), std::nullopt);

    // Markup is stripped from the description and its entity decoded. Each topic adds a space, its
    // text and a comma to "Topics: ", hence the two spaces before the first one.
    EXPECT_EQ(information_rows((*found)[0]),
              (std::vector<std::string>{"title: A", "language: en", "website: Site A", "website URL: https://example.org",
                                        "description: word & other", "Topics:  tech, news,"}));
    // The number 7 is shown as text, the null website gives no row, and topics that are not
    // strings are left out.
    EXPECT_EQ(information_rows((*found)[2]), (std::vector<std::string>{"title: Numbers", "language: 7", "Topics:  ok,"}));
    EXPECT_EQ(information_rows((*found)[1]), std::vector<std::string>{"Topics: "});
}

TEST(FeedSearch, SubscriptionAddressDropsOnlyALeadingPrefix) {
    const auto with_id = [](std::string id) {
        feed_search_result r;
        r.id = std::move(id);
        return r;
    };
    EXPECT_EQ(subscription_address(with_id("feed/http://a.org/f")), "http://a.org/f");
    EXPECT_EQ(subscription_address(with_id("http://a.org/feed/x")), "http://a.org/feed/x");
    // An id that is nothing but the prefix yields an empty string, not nullopt.
    EXPECT_EQ(subscription_address(with_id("feed/")), "");
}

TEST(FeedSearch, FailuresGiveNothing) {
    FeedSearchServer service;
    // In turn: results of the wrong type, null results, no results, text that is not JSON, and an
    // empty body.
    for (const char* bad : {R"({"results":{}})", R"({"results":null})", R"({"errorCode":500})", "<html>", ""}) {
        service.answers(bad);
        EXPECT_FALSE(search_feeds(service.base(), "abc")) << bad;
    }
    // The body counts whatever the status: an error page in JSON without results fails,
    // a list of results does not.
    service.answers(R"({"results":[{"title":"T"}]})", 500);
    EXPECT_TRUE(search_feeds(service.base(), "abc"));
    EXPECT_FALSE(search_feeds("http://127.0.0.1:" + std::to_string(closed_port()), "abc"));
}

TEST(FeedSearch, LongTextsAreCutForShowing) {
    feed_search_result r;
    r.title = std::string(1 << 20, 't');
    r.description = std::string(1 << 20, 'd');
    // Both texts are 1048576 bytes long; a row with its label must fit in 16384.
    for (const auto& row : information_rows(r)) EXPECT_LE(row.size(), 16u << 10);
    EXPECT_LE(row_text(*r.title).size(), kMaxRowBytes);
}

}  // namespace
