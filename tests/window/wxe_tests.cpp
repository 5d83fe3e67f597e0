// The window module's functions that need no window.
#include "window/wxe.h"

#include "core/errorlog.h"
#include "core/wxf.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <memory>

using namespace quillet;

// The flag adds only the words between the version and the full stop after it, so "3.8.2" is
// followed directly by ". By Morvane." when the flag is 0.
TEST(FrameTitle, NamesThePortableMode) {
    EXPECT_EQ(wxe::frame_title("3.8.2", 0), "Quillet RSS Version 3.8.2. By Morvane.");
    EXPECT_EQ(wxe::frame_title("3.8.2", 1), "Quillet RSS Version 3.8.2 running in portable mode. By Morvane.");
}

// An empty list still yields the closing full stop, and names past the fifth are dropped without a
// sign: seven items end at "e.".
TEST(ListAsString, JoinsAtMostFiveNames) {
    const struct {
        std::vector<std::string> items;
        std::string joined;
    } cases[] = {
        {{}, "."},
        {{"Daily"}, "Daily."},
        {{"a", "b", "c"}, "a, b, c."},
        {{"a", "b", "c", "d", "e", "f", "g"}, "a, b, c, d, e."},
    };
    for (const auto& c : cases) EXPECT_EQ(wxe::listasstring(c.items), c.joined);
}

// A tag runs from a '<' to the first '>' after it, whatever lies between. In "x < y and y > z"
// that removes "< y and y >" and leaves both outer spaces; in "<<b>>" it removes "<<b>" and leaves
// the last '>'. Entities are dropped, not decoded, so "&amp;" leaves nothing behind.
TEST(CleanHtml, RemovesTagsOnOneLineAndLowerCaseEntities) {
    const struct {
        const char* text;
        const char* clean;
    } cases[] = {
        {"<b>Hi</b> &amp; bye", "Hi  bye"},
        {"x < y and y > z", "x  z"},
        {"<<b>>", ">"},
        {"<a\nhref='x'>link", "<a\nhref='x'>link"},  // a tag never spans lines
        {"unterminated <abbr title", "unterminated <abbr title"},
        {"&AMP; &#X26; &amp &; & x", "&AMP; &#X26; &amp &; & x"},  // upper case, unended or empty: kept
        {"&#38;&#x26;&#123456;&#x1f4a9a;", ""},
        {"&#1234567; &#x1234567;", "&#1234567; &#x1234567;"},  // over six digits: kept
        {"caf\xc3\xa9 &eacute;&nbsp;ok", "caf\xc3\xa9 ok"},
        {"", ""},
    };
    // The input is streamed into the failure message, since the loop alone would not tell which
    // case broke.
    for (const auto& c : cases) EXPECT_EQ(wxe::cleanhtml(c.text), c.clean) << c.text;
}

TEST(Headers, BlockFollowsTheStreamAddressInOrderWithoutAnEncoding) {
    const std::string block = wxe::make_headers();
    // With position 0, rfind can match only at the very start, so a result of 0 means the block
    // begins with this text. The leading line break ends the address that the block is appended
    // to.
    EXPECT_EQ(block.rfind("\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)", 0), 0u) << block;
    EXPECT_TRUE(block.ends_with("\r\nCache-Control: max-age=0\r\nPragma: no-cache\r\n")) << block;
    // The HTTP layer decodes whatever it asks for; a fixed list would leave bodies compressed.
    EXPECT_EQ(block.find("Accept-Encoding"), std::string::npos);
    std::size_t lines = 0;
    // Each turn finds the next line break and steps over its two characters, so that none is
    // counted twice.
    for (std::size_t at = 0; (at = block.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    // Every header has a line break before it and one more closes the block: three headers would
    // give four.
    EXPECT_EQ(lines, wxe::headers().size() + 1);
}

TEST(FailedFeed, IsOnePlaceholderWithoutChannelOrEntries) {
    const auto& f = wxe::failed_feed();
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->status, 404);
    EXPECT_TRUE(f->bozo);
    EXPECT_FALSE(f->feed);
    EXPECT_FALSE(f->entries);
    // Both calls must give the same object, not merely equal ones: failed feeds share a single
    // placeholder.
    EXPECT_EQ(f.get(), wxe::failed_feed().get());
}

namespace {
// Builds a record for the status cases. With the defaults it is an "rss" feed that carries no
// parsed feed and no check.
feed_record rec(const std::string& name, double last_check, std::optional<std::string> type = "rss",
                std::optional<int> fetch_status = std::nullopt, bool checking = false) {
    feed_record r;
    r.key = "http://example.org/" + name;
    r.show_as = name;
    r.last_check = last_check;
    r.type = std::move(type);
    // Only a record given a status gets a parsed feed, so the cases also cover records without
    // one.
    if (fetch_status) {
        parsed_feed f;
        f.status = fetch_status;
        r.feed = std::make_shared<const parsed_feed>(f);
    }
    if (checking) r.thread = std::make_shared<check_handle>();
    return r;
}
}  // namespace

// A feed counts as due once its last_check is not after now, and due feeds and running checks are
// named in one list. Attention goes to the type "error" and to a status from 400 up: 404 and 500
// are named, 399 is not.
TEST(StatusText, NamesWhatIsBeingCheckedLoadedAndInError) {
    const double now = 1'700'000'000.5;
    // Ten minutes past now, which keeps a record from being due, so that only its check, type or
    // status can bring its name into the text.
    const double later = now + 600;
    auto ended = rec("Ended", later, "rss", 200, true);
    // The handle stays in the record; the flag alone must take the feed out of the count.
    ended.thread->done = true;
    const struct {
        const char* what;
        std::vector<feed_record> records;
        std::size_t loading;
        std::string text;
    } cases[] = {
        {"nothing due", {rec("A", later)}, 0, "Next feed update at 12:34:56"},
        {"blocked feeds are never due", {rec("Blocked", now * 2)}, 0, "Next feed update at 12:34:56"},
        {"a check that ended is not counted", {ended}, 0, "Next feed update at 12:34:56"},
        {"due at this very moment", {rec("Daily News", now), rec("B", later)}, 0, "Updating 1 feed: Daily News."},
        {"due and checking", {rec("A", now - 5), rec("B", later, "rss", 200, true)}, 0, "Updating 2 feeds, A, B."},
        {"the worked example",
         {rec("Daily News", later, "rss", 200, true), rec("Tech Talk", later, "error")},
         3,
         "Updating 1 feed: Daily News.. Loading 3 feeds for fast access.. One feed needs attention: Tech Talk"},
        {"fetch status above 399 needs attention",
         {rec("Gone", later, "rss", 404), rec("Broken", later, "podcast", 500), rec("Fine", later, "rss", 399)},
         0,
         "Next feed update at 12:34:56. 2 feeds need attention: Gone, Broken."},
        {"only five names of six",
         {rec("a", later, "error"), rec("b", later, "error"), rec("c", later, "error"), rec("d", later, "error"),
          rec("e", later, "error"), rec("f", later, "error")},
         0,
         "Next feed update at 12:34:56. 6 feeds need attention: a, b, c, d, e."},
        {"loading only", {}, 2, "Next feed update at 12:34:56. Loading 2 feeds for fast access."},
    };
    for (const auto& c : cases) {
        std::vector<wxe::feed_glance> feeds;
        for (const auto& r : c.records) feeds.push_back(wxe::glance(r));
        // The clock is handed in as a function with a fixed answer, so the expected texts do not
        // depend on when the test runs.
        EXPECT_EQ(wxe::status_text(feeds, now, c.loading, [] { return std::string("12:34:56"); }), c.text) << c.what;
    }
}

TEST(StatusText, ClockOfTheNextCheckHasEightCharacters) {
    const std::string clock = wxe::tsb();
    // The size is asserted first because the two lines below index into the string.
    ASSERT_EQ(clock.size(), 8u) << clock;
    EXPECT_EQ(clock[2], ':');
    EXPECT_EQ(clock[5], ':');
}

TEST(ErrorLog, TakesTheToolkitsErrorRecords) {
    quillet::testing::TempHome home;
    const auto log = home.documents() / "Quillet RSS Debug log.txt";
    ASSERT_TRUE(errorlog::open(log));
    // The replaced target is kept, as it has to be put back before the test ends.
    wxLog* before = wxe::route_toolkit_errors();
    wxLogError("The image could not be loaded.");
    wxLogWarning("Only a warning.");
    wxLog::FlushActive();
    // Putting the old target back returns the one under test, which now has no other owner and is
    // deleted here.
    delete wxLog::SetActiveTarget(before);
    errorlog::open("/dev/null");
    // Comparing the whole file also proves that the warning was left out.
    EXPECT_EQ(wxf::read_whole_file(log), "ERROR:The image could not be loaded.\n");
}
