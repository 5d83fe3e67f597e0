// What the add and edit forms accept, refuse and make of a typed address and login.
#include "core_fixture.h"

#include "core/engine/feed_address.h"
#include "core/store/passwords.h"
#include "core/view/subscription_form.h"

using namespace quillet;
using namespace quillet::testing;

namespace {

const char* kNoHttp = "The URL you have entered does not contain http. this is not allowed.";
const char* kBlanks = "The URL you have entered contains spaces or control characters. this is not allowed.";
const char* kTooLong = "The URL you have entered is longer than 2048 characters. this is not allowed.";
const char* kNotAnAddress = "The URL you have entered is not a valid web address. this is not allowed.";
const char* kNoPassword = "If a username is entered, a password must be too.";

class FormCheck : public CoreTest {};

TEST_F(FormCheck, AddressesAreCheckedAndVideoChannelsBecomeTheirFeeds) {
    const std::string channel_feed = "https://www.youtube.com/feeds/videos.xml?channel_id=UCabc";
    const struct {
        std::string typed;
        std::string address;  // empty when refused
        const char* refusal;
    } cases[] = {
        {"", "", kNoHttp},
        {"   ", "", kNoHttp},
        {"example.org/feed", "", kNoHttp},
        {"feed at http://example.org/feed", "", kNoHttp},  // "http" somewhere is not a scheme
        {"HTTP://EXAMPLE.ORG/feed", "", kNoHttp},
        {"ftp://example.org/feed", "", kNoHttp},
        {"file:///etc/passwd", "", kNoHttp},
        {"httpx://example.org/feed", "", kNoHttp},
        {"  http://example.org/feed  ", "http://example.org/feed", ""},
        {"\thttps://example.org/feed?a=1&b=2\r\n", "https://example.org/feed?a=1&b=2", ""},
        {"http://exa mple.org/feed", "", kBlanks},
        {"http://example.org/my feed.xml", "", kBlanks},
        {"http://example.org/fe\x01" "ed", "", kBlanks},
        {"http://example.org/feed\x7f", "", kBlanks},
        {"http://example.org/" + std::string(10000, 'x'), "", kTooLong},
        {"http://", "", kNotAnAddress},
        {"http://:80/feed", "", kNotAnAddress},
        {"http://example.org:port/feed", "", kNotAnAddress},
        {"http://example.org/caf\xff", "", kNotAnAddress},
        {"https://www.youtube.com/channel/UCabc", channel_feed, ""},
        {"https://www.youtube.com/channel/UCabc/", channel_feed, ""},
        {"https://youtube.com/channel/UCabc/videos?view=0", channel_feed, ""},
        {"https://m.youtube.com/channel/UCabc#top", channel_feed, ""},
        {"https://www.youtube.com/channel/", "https://www.youtube.com/channel/", ""},
        {channel_feed, channel_feed, ""},
        {"https://www.youtube.com/user/someone", "https://www.youtube.com/user/someone", ""},
        {"https://example.org/channel/UCabc", "https://example.org/channel/UCabc", ""},
        {"https://notyoutube.com/channel/UCabc", "https://notyoutube.com/channel/UCabc", ""},
    };
    for (const auto& c : cases) {
        const auto checked = view::check_subscription_form(c.typed, "", "");
        EXPECT_EQ(checked.refusal, c.refusal) << c.typed.substr(0, 60);
        EXPECT_EQ(checked.request.has_value(), c.address != "") << c.typed.substr(0, 60);
        if (checked.request) {
            EXPECT_EQ(checked.request->address, c.address) << c.typed;
        }
    }
}

TEST_F(FormCheck, LoginsNeedBothPartsAndLeaveOnlyProtected) {
    const struct {
        const char* what;
        std::string address, user, password;
        const char* refusal;
        std::string filed_address, filed_user, filed_password;  // filed_user empty: no login
    } cases[] = {
        {"no login", "https://example.org/feed", "", "", "", "https://example.org/feed", "", ""},
        {"a password without a user is dropped", "https://example.org/feed", "", "secret", "",
         "https://example.org/feed", "", ""},
        {"a user without a password", "https://example.org/feed", "me", "", kNoPassword, "", "", ""},
        {"both as typed, blanks kept", "https://example.org/feed", " me ", " p@ss:w/rd ", "",
         "https://example.org/feed", " me ", " p@ss:w/rd "},
        {"a login written in the address is taken out", "https://me:p%40ss@example.org/feed", "", "", "",
         "https://example.org/feed", "me", "p@ss"},
        {"the fields win over the address", "https://old:pw@example.org/feed", "me", "new", "",
         "https://example.org/feed", "me", "new"},
        {"a user written without a password", "https://me@example.org/feed", "", "", kNoPassword, "", "", ""},
        {"the address is checked first", "example.org", "me", "", kNoHttp, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto checked = view::check_subscription_form(c.address, c.user, c.password);
        EXPECT_EQ(checked.refusal, c.refusal) << c.what;
        if (!checked.request) {
            EXPECT_EQ(c.filed_address, "") << c.what;
            continue;
        }
        EXPECT_EQ(checked.request->address, c.filed_address) << c.what;
        EXPECT_FALSE(checked.request->listed_name) << c.what;
        ASSERT_EQ(checked.request->login.has_value(), !c.filed_user.empty()) << c.what;
        if (!checked.request->login) continue;
        EXPECT_EQ(checked.request->login->user, c.filed_user) << c.what;
        EXPECT_TRUE(is_protected_password(checked.request->login->stored_password)) << c.what;
        EXPECT_EQ(checked.request->login->stored_password.find(c.filed_password), std::string::npos) << c.what;
        EXPECT_EQ(read_password(checked.request->login->stored_password), c.filed_password) << c.what;
    }
}

TEST_F(FormCheck, PodcastPagesOfTheChartSiteGiveTheirNumber) {
    const struct {
        const char* address;
        std::optional<std::string> id;
    } cases[] = {
        {"https://podcasts.apple.com/us/podcast/the-daily/id1200361736", "1200361736"},
        {"https://podcasts.apple.com/us/podcast/id12?i=1000", "12"},
        {"https://itunes.apple.com/us/podcast/show/id987", "987"},
        {"https://podcasts.apple.com/us/podcast/idea/id55", "55"},  // the first "/id" with digits
        {"https://podcasts.apple.com/us/podcast/the-daily", std::nullopt},
        {"https://example.org/feed?from=podcasts.apple.com/id42", std::nullopt},
        {"https://example.org/id42", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(podcast_page_id(c.address), c.id) << c.address;
}

}  // namespace
