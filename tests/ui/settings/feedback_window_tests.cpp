// The feedback screen and the web link, against a stand-in for the maker's server.
#include "ui_fixture.h"

#include "loopback_server.h"
#include "ui/screens/settings/feedback_screen.h"

#include <httplib.h>

#include <cstdlib>

using namespace quillet;
using namespace quillet::testing;

namespace {

using shown = dialog_answers::shown;

// Each test gets its own loopback server, and the maker's base address reaches the program through
// an environment variable. That variable belongs to the whole process, so it is unset afterwards
// to keep one test's site out of the next.
class FeedbackScreen : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        server.serve("/files/sendreport.php", "thanks", "text/plain");
        // The same report path under a /broken prefix answers 500, so a test picks the failing
        // server just by changing the base.
        server.serve("/broken/files/sendreport.php", "broken", "text/plain", 500);
        use_site(server.url(""));
    }
    void TearDown() override {
        WindowTest::TearDown();
        unsetenv("QUILLET_MAKER_BASE");
    }
    // The last argument of setenv allows overwriting; without it a second call in the same test
    // would leave the address from SetUp in place.
    static void use_site(const std::string& base) { setenv("QUILLET_MAKER_BASE", base.c_str(), 1); }

    // Opens the main window on first use only, so a test can come back here after leaving the
    // screen. The result is dereferenced unchecked, so this is only for cases where the command
    // does open the screen.
    ui::feedback_screen& open_feedback() {
        if (!frame) open();
        main().run(ui::main_command::feedback);
        return *top<ui::feedback_screen>();
    }
    // The site is read when the screen opens.
    ui::feedback_screen& open_feedback_after_leaving(ui::feedback_screen& f) {
        f.go_back();
        return open_feedback();
    }
    static void fill(ui::feedback_screen& f, const char* name, const char* email, const char* text) {
        f.name_field().ChangeValue(wxString::FromUTF8(name));
        f.email_field().ChangeValue(wxString::FromUTF8(email));
        f.report_field().ChangeValue(wxString::FromUTF8(text));
    }
    std::vector<shown> send(ui::feedback_screen& f) {
        dialog_answers answers;
        f.send();
        // A successful report closes the screen, while a refused or failed one leaves it open and
        // idle, so either ends the wait. The open check must come first: it needs only the
        // address, whereas f.sending() needs a screen that still exists.
        pump_until([&] { return !frame->screens().is_open(&f) || !f.sending(); }, 10000);
        return answers.seen;
    }
    // The reports the stand-in received; the update check asks the same server too.
    std::vector<logged_request> reports() const {
        std::vector<logged_request> out;
        // The path is compared without its query, which the target field still carries.
        for (const auto& r : server.requests())
            if (r.path == "/files/sendreport.php") out.push_back(r);
        return out;
    }
    LoopbackServer server;
};

TEST_F(FeedbackScreen, ASentReportLeavesTheScreen) {
    auto& f = open_feedback();
    EXPECT_EQ(f.first_focus(), &f.name_field());
    fill(f, "Ann", "ann", "First line\nSecond & last");
    EXPECT_EQ(send(f), (std::vector<shown>{{"Error.", "Please enter a valid email address."}}));
    f.email_field().ChangeValue("ann@example.org");
    EXPECT_EQ(send(f), (std::vector<shown>{{"Success!", "thank you! Your feedback has been sent!"}}));
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    EXPECT_TRUE(frame->pulse().running());
    const auto requests = reports();
    ASSERT_EQ(requests.size(), 1u) << "sent once, after the address was corrected";
    // A space becomes %20 and the line break %0A. The ampersand must become %26, or the text would
    // be cut there and " last" read as another parameter.
    EXPECT_EQ(requests[0].target,
              "/files/sendreport.php?name=Ann&email=ann%40example.org&text=First%20line%0ASecond%20%26%20last"
              "&product=Quillet%20RSS%20Version%20" +
                  state.run.version);
}

TEST_F(FeedbackScreen, RefusedOrFailedReportsKeepTheScreenAndItsTexts) {
    auto& f = open_feedback();
    // An empty address gets the message about required fields, not the one about an invalid
    // address.
    fill(f, "Ann", "", "Hello");
    EXPECT_EQ(send(f), (std::vector<shown>{{"Error.", "all fields are required."}}));
    // This address has an @ and a domain, but its leading dot is enough to have it refused.
    fill(f, "Ann", ".ann@example.org", "Hello");
    EXPECT_EQ(send(f), (std::vector<shown>{{"Error.", "Please enter a valid email address."}}));
    EXPECT_TRUE(reports().empty()) << "nothing is sent";

    use_site(server.url("/broken"));
    auto& failing = open_feedback_after_leaving(f);
    fill(failing, "Ann", "ann@example.org", "Hello");
    EXPECT_EQ(send(failing), (std::vector<shown>{{"Error.",
                                                  "Your feedback could not be sent. The server answered with "
                                                  "status 500."}}));
    EXPECT_EQ(top<ui::feedback_screen>(), &failing);
    EXPECT_EQ(failing.report_field().GetValue(), "Hello");

    use_site("http://127.0.0.1:" + std::to_string(closed_port()));
    auto& unanswered = open_feedback_after_leaving(failing);
    fill(unanswered, "Ann", "ann@example.org", "Hello");
    const auto seen = send(unanswered);
    ASSERT_EQ(seen.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test and whatever
    // follows in the message is left open.
    EXPECT_EQ(seen[0].message.rfind("Your feedback could not be sent. No answer came from the server.", 0), 0u)
        << seen[0].message;
    EXPECT_EQ(top<ui::feedback_screen>(), &unanswered);
}

TEST_F(FeedbackScreen, LeavingWhileSendingStopsTheReport) {
    server.stall("/silent/files/sendreport.php");
    use_site(server.url("/silent"));
    auto& f = open_feedback();
    fill(f, "Ann", "ann@example.org", "Hello");
    dialog_answers answers;
    // The send helper is avoided because it would wait for the request to finish, and this test
    // has to leave while it is still running.
    f.send();
    EXPECT_TRUE(f.sending());
    f.go_back();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(5))) << "the request ends with the screen";
    // Events queued by the ended request get a chance to run, so a late dialog would be caught by
    // the next check.
    pump_for(100);
    EXPECT_TRUE(answers.seen.empty());
}

TEST_F(FeedbackScreen, ABuildWithoutAMakersSiteSendsAndOpensNothing) {
    use_site("");
    open();
    std::vector<std::string> opened;
    // Replacing the opener records each link and keeps the test from launching a real browser.
    frame->open_link = [&](const std::string& link) {
        opened.push_back(link);
        return platform::open_outcome::opened;
    };
    dialog_answers answers;
    main().run(ui::main_command::feedback);
    main().run(ui::main_command::maker_site);
    EXPECT_EQ(answers.seen,
              (std::vector<shown>{{"Not available.",
                                   "This build of Quillet RSS has no maker's site configured. There "
                                   "is nowhere to send a report."},
                                  {"Not available.", "This build of Quillet RSS has no maker's site configured."}}));
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(opened.empty());

    // The window stays open here, so this also shows that the site is read anew each time the
    // command runs.
    use_site("https://maker.example/");
    main().run(ui::main_command::maker_site);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://maker.example/"}));
    EXPECT_TRUE(main_is_on_top());
}

}  // namespace
