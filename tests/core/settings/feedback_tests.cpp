// The feedback report: the checks before sending, the query as the server reads it,
// and what counts as sent.
#include "core/settings/feedback.h"

#include "loopback_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace quillet {
namespace {

using testing::LoopbackServer;

// Follows a feedback report from the checks on its fields, through the building of the address, to
// the verdict on the server's answer. The first tests call the checking and encoding functions
// directly. The fixture's tests build an address with feedback_address and pass it to
// send_feedback, which talks to a loopback server. That server's handler stores the decoded
// parameters in a map under a mutex, because it runs on another thread than the test.
TEST(Feedback, FieldsAndAddressAreCheckedBeforeSending) {
    const std::optional<std::string> fine;
    const std::string required = "all fields are required.";
    const std::string invalid = "Please enter a valid email address.";
    // A report that may be sent gives no refusal at all. A row with an empty address expects the
    // message about missing fields, so that check comes before the one on the address's form. The
    // address check is loose: it wants an @ and refuses a full stop in first place, but one
    // further on, as in "a.nn@", passes.
    const struct {
        feedback_report report;
        std::optional<std::string> refusal;
    } cases[] = {
        {{"Ann", "ann@example.org", "Hello"}, fine},
        {{"   ", "ann@example.org", "Hello"}, fine},  // blanks are text
        {{"Ann", "ann@localhost", "Hello"}, fine},    // no full stop at all
        {{"Ann", "a.nn@example.org", "Hello"}, fine},
        {{"", "ann@example.org", "Hello"}, required},
        {{"Ann", "", "Hello"}, required},
        {{"Ann", "ann@example.org", ""}, required},
        {{"Ann", ".ann@example.org", "Hello"}, invalid},  // its first full stop is its first character
        {{"Ann", "ann.example.org", "Hello"}, invalid},
        {{"Ann", "ann", "Hello"}, invalid},
    };
    for (const auto& c : cases) EXPECT_EQ(feedback_refusal(c.report), c.refusal) << c.report.email;
}

TEST(Feedback, QueryValuesAreEncodedWhole) {
    // Letters, digits and these four signs are the unreserved characters of a URL and pass
    // unchanged.
    EXPECT_EQ(encode_query_value("a-z_A.Z~09"), "a-z_A.Z~09");
    // A blank must become %20 and a plus %2B, since a server reading a query takes a bare plus for
    // a blank.
    EXPECT_EQ(encode_query_value("a b&c=d#e+f/g?h%i"), "a%20b%26c%3Dd%23e%2Bf%2Fg%3Fh%25i");
    EXPECT_EQ(encode_query_value("1\r\n2"), "1%0D%0A2");
    // Encoding goes byte by byte: one accented letter is the two bytes C3 A9 in UTF-8 and so gives
    // two escapes.
    EXPECT_EQ(encode_query_value("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(
        feedback_address("https://maker.example", {"A", "a@b", "t"}, "3.8.2"),
        "https://maker.example/files/sendreport.php?name=A&email=a%40b&text=t&product=Quillet%20RSS%20Version%203.8.2");
}

TEST(Feedback, TheMakersSiteComesFromTheBuildOrTheEnvironment) {
    const char* before = std::getenv("QUILLET_MAKER_BASE");
    // The value is copied before the first setenv, because the pointer from getenv may not survive
    // a change to the environment.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    // Both closing slashes are dropped from the site, and the home page then gets exactly one
    // back.
    setenv("QUILLET_MAKER_BASE", "https://maker.example//", 1);
    EXPECT_EQ(maker_site(), "https://maker.example");
    EXPECT_EQ(maker_home_page(), "https://maker.example/");
    setenv("QUILLET_MAKER_BASE", "", 1);
    EXPECT_EQ(maker_site(), "") << "this build's own setting is empty";
    EXPECT_EQ(maker_home_page(), std::nullopt);
    // The environment belongs to the whole process, so it is put back for later tests. A variable
    // that was not set is removed again, which differs from leaving it empty. The checks above do
    // not end the test on failure, so this point is still reached.
    if (saved)
        setenv("QUILLET_MAKER_BASE", saved->c_str(), 1);
    else
        unsetenv("QUILLET_MAKER_BASE");
}

// Offers the report's path under several prefixes, each with its own behaviour: a good answer, a
// status of 500, a redirect to the good one and silence. A test picks the behaviour by the base
// address it gives to feedback_address.
class FeedbackServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.handle("/files/sendreport.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu);
            for (const auto& [k, v] : req.params) received[k] = v;
            res.set_content("thanks", "text/plain");
        });
        server.serve("/error/files/sendreport.php", "broken", "text/plain", 500);
        server.redirect("/moved/files/sendreport.php", 302, "/files/sendreport.php");
        server.stall("/silent/files/sendreport.php");
    }
    LoopbackServer server;
    std::mutex mu;
    std::map<std::string, std::string> received;
};

TEST_F(FeedbackServer, TypedTextsReachTheServerWhole) {
    // The texts hold signs that would break a query if left bare: & would end a value, # would cut
    // off the rest and + would turn into a blank. An unencoded "&text=evil" would arrive as a
    // second text parameter.
    const feedback_report report{"Zoë & Co", "zoe+tag@example.org",
                                 "Line one &text=evil #frag\nLine two + more\r\n\xE6\x97\xA5\xE6\x9C\xAC"};
    const std::string address = feedback_address(server.url(""), report, "3.8.2");
    EXPECT_TRUE(send_feedback(address).delivered);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    const std::string& target = requests[0].target;
    // A part that is not found gives npos, the largest value, so a missing name, email or text
    // fails one of these comparisons. The "&text=" typed by the user cannot match, as its & is
    // sent as %26.
    EXPECT_LT(target.find("?name="), target.find("&email="));
    EXPECT_LT(target.find("&email="), target.find("&text="));
    EXPECT_LT(target.find("&text="), target.find("&product="));
    std::lock_guard lock(mu);
    // The whole map is compared, so an extra parameter split off from a text would fail as well.
    EXPECT_EQ(received, (std::map<std::string, std::string>{{"name", report.name},
                                                            {"email", report.email},
                                                            {"text", report.text},
                                                            {"product", "Quillet RSS Version 3.8.2"}}));
}

TEST_F(FeedbackServer, OnlyA2xxAnswerCountsAsSent) {
    const feedback_report report{"Ann", "ann@example.org", "Hello"};
    const auto at = [&](const std::string& prefix) { return feedback_address(server.url(prefix), report, "3.8.2"); };
    // No handler exists under "/nowhere", which gives the 404. The silent server gets a total
    // limit of one second so that its row ends quickly.
    const struct {
        const char* what;
        std::string address;
        feedback_limits limits;
        bool delivered;
        std::string problem_start;
    } cases[] = {
        {"200", at(""), {}, true, ""},
        {"redirected to 200", at("/moved"), {}, true, ""},
        {"500", at("/error"), {}, false, "The server answered with status 500."},
        {"404", at("/nowhere"), {}, false, "The server answered with status 404."},
        {"nothing listens",
         feedback_address("http://127.0.0.1:" + std::to_string(testing::closed_port()), report, "3.8.2"),
         {},
         false,
         "No answer came from the server. "},
        {"the server never answers",
         at("/silent"),
         {.connect_timeout_s = 2, .total_timeout_s = 1},
         false,
         "No answer came from the server. "},
    };
    for (const auto& c : cases) {
        const feedback_outcome outcome = send_feedback(c.address, {}, c.limits);
        EXPECT_EQ(outcome.delivered, c.delivered) << c.what;
        // Only the first characters are compared, since the reason after "No answer came from the
        // server." may vary. For the delivered rows the expected start has length zero, so this
        // check passes whatever the problem says.
        EXPECT_EQ(outcome.problem.substr(0, c.problem_start.size()), c.problem_start)
            << c.what << ": " << outcome.problem;
    }
}

TEST_F(FeedbackServer, AStoppedRequestIsNotSent) {
    std::stop_source stop;
    // Stopping before the call keeps the outcome independent of timing.
    stop.request_stop();
    const auto outcome =
        send_feedback(feedback_address(server.url("/silent"), {"A", "a@b", "t"}, "3.8.2"), stop.get_token());
    EXPECT_FALSE(outcome.delivered);
}

}  // namespace
}  // namespace quillet
