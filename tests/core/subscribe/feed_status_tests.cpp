// The status text of a feed, part by part.
#include "core/view/feed_status.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

feed_record loaded(int status) {
    feed_record r;
    r.key = "https://example.org/feed";
    parsed_feed f;
    f.status = status;
    r.feed = std::make_shared<const parsed_feed>(f);
    r.http_status = status;
    return r;
}

TEST(FeedStatus, EachKnownStatusHasItsSentence) {
    const struct {
        int status;
        const char* sentence;
    } cases[] = {
        {200, "Feed is okay."},
        {410, "Feed perminantly deleted."},
        {404, "Feed not found."},
        {301, "Feed perminantly moved to a new location."},
        {302, "Feed has been moved to a different location temporarily."},
        {403, "Forbidden. Did you provide the correct username and password? Perhaps the server is down."},
        {401, "Forbidden. Did you provide the correct username and password?"},
        {500, "An internal server error. this is not your fault, and is up to the website administrator to fix."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view::feed_status_text(loaded(c.status)),
                  std::string("Current feed status: ") + c.sentence + " The feed url is: https://example.org/feed")
            << c.status;
}

TEST(FeedStatus, OtherStatusesAreUnknownErrors) {
    for (int status : {0, 304, 503})
        EXPECT_EQ(view::feed_status_text(loaded(status)),
                  "An unknown error was returned, " + std::to_string(status) +
                      ". The feed url is: https://example.org/feed");
}

TEST(FeedStatus, JoinsTheDateAndTheMessageWithoutBlanksOfItsOwn) {
    const std::string date = "March 3rd, 2025 at 14:05:09";
    const std::string failed = "Failed to update at feed retrieval stage.";
    const struct {
        const char* what;
        bool is_loaded;
        std::string last_date, last_result;
        std::string text;
    } cases[] = {
        {"a checked feed", true, date, "Success!",
         "Current feed status: Feed is okay. It was last updated on " + date +
             " The feed url is: https://example.org/feed. Last update message: Success!"},
        {"a feed not loaded yet", false, date, failed,
         "Feed is still being loaded or was not accessible.Current feed status: Feed not found. It was last updated "
         "on " + date + " The feed url is: https://example.org/feed. Last update message: " + failed},
        {"a message without a date", true, "", failed,
         "Current feed status: Feed is okay. The feed url is: https://example.org/feed. Last update message: " +
             failed},
        {"a date without a message", true, date, "",
         "Current feed status: Feed is okay. It was last updated on " + date +
             " The feed url is: https://example.org/feed"},
        {"a feed not loaded and never checked", false, "", "",
         "Feed is still being loaded or was not accessible.Current feed status: Feed not found. The feed url is: "
         "https://example.org/feed"},
    };
    for (const auto& c : cases) {
        feed_record r = loaded(200);
        if (!c.is_loaded) r.feed = nullptr;
        r.last_check_date = c.last_date;
        r.last_check_result = c.last_result;
        EXPECT_EQ(view::feed_status_text(r), c.text) << c.what;
    }
}

// A failed check keeps the last good parse; the words follow the latest answer.
TEST(FeedStatus, ShowsTheLatestAnswerNotTheKeptParse) {
    feed_record r = loaded(200);
    r.http_status = 404;
    EXPECT_EQ(view::feed_status_text(r), "Current feed status: Feed not found. The feed url is: https://example.org/feed");
}

}  // namespace
