// The window layer's set-up that needs no window.
#include "core/state/error_log.h"
#include "platform/files.h"
#include "temp_home.h"
#include "ui/app.h"
#include "ui/heartbeat.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace quillet;

// The portable words go in before the full stop, so the part up to the version number is the same
// in both titles.
TEST(FrameTitle, NamesThePortableMode) {
    EXPECT_EQ(ui::frame_title("3.8.2", false), "Quillet RSS Version 3.8.2. By Morvane.");
    EXPECT_EQ(ui::frame_title("3.8.2", true), "Quillet RSS Version 3.8.2 running in portable mode. By Morvane.");
}

TEST(NextCheckClock, IsTheLocalTimeOfTheNextCheck) {
    // A zeroed tm counts years from 1900 and months from 0, so 2 is March.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    // With -1, mktime decides whether daylight saving applies, so the expected clock text does not
    // depend on the machine's time zone.
    t.tm_isdst = -1;
    const double now = static_cast<double>(std::mktime(&t));
    EXPECT_EQ(ui::next_check_clock(now, 0), "09:05:07");
    // The delay is in milliseconds: 90'500 is 90.5 seconds, which takes 09:05:07 to 09:06:37.5,
    // and the half second is dropped.
    EXPECT_EQ(ui::next_check_clock(now, 90'500), "09:06:37");
}

TEST(ErrorLog, TakesTheToolkitsErrorRecords) {
    quillet::testing::TempHome home;
    const auto log = home.documents() / "Quillet RSS Debug log.txt";
    ASSERT_TRUE(error_log::open(log));
    // The earlier log target is kept so that it can be put back below.
    wxLog* before = ui::route_toolkit_errors();
    wxLogError("The image could not be loaded.");
    wxLogWarning("Only a warning.");
    wxLog::FlushActive();
    // SetActiveTarget hands back the target it replaces, and that one belongs to the caller, hence
    // the delete.
    delete wxLog::SetActiveTarget(before);
    error_log::open("/dev/null");
    EXPECT_EQ(platform::read_file(log), "ERROR:The image could not be loaded.\n");
}

// The toolkit starts without probing OpenGL, and programs started later see the
// environment as the user left it.
TEST(ToolkitGlSetting, IsOursOnlyWhileTheToolkitStarts) {
    struct case_t {
        const char* users;
        const char* while_starting;
    };
    const char* outside = std::getenv("GDK_GL");
    // Copied into a string because setenv and unsetenv may invalidate the pointer getenv gave;
    // nullopt means the variable was not set.
    const std::optional<std::string> before = outside ? std::optional<std::string>(outside) : std::nullopt;
    for (const case_t c : {case_t{nullptr, "disable"}, case_t{"always", "always"}}) {
        SCOPED_TRACE(c.users ? c.users : "no setting");
        if (c.users) setenv("GDK_GL", c.users, 1);
        else unsetenv("GDK_GL");
        ui::start_toolkit_without_gl();
        EXPECT_STREQ(std::getenv("GDK_GL"), c.while_starting);
        ui::forget_toolkit_gl_setting();
        // EXPECT_STREQ takes two null pointers as equal, so the first case checks that the
        // variable is unset again.
        EXPECT_STREQ(std::getenv("GDK_GL"), c.users);
    }
    if (before) setenv("GDK_GL", before->c_str(), 1);
    else unsetenv("GDK_GL");
}
