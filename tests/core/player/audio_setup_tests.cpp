// The start ends with status 1, told on stderr and in the log, when audio cannot be set up.
#include "audio/audio.h"
#include "core/startup/startup.h"
#include "core_fixture.h"

using namespace quillet;

namespace {

// Drives the program's start with an audio set-up that throws, and checks the exit status, the
// stderr text and the log, and that the window callback did not run; the real set-up is run once
// as the counterpart.
class AudioSetup : public quillet::testing::CoreTest {};

// Passed to launch in place of the real audio set-up.
void no_player() { throw audio::AudioError(audio::no_player, "mpv initialisation: could not start"); }

TEST_F(AudioSetup, AFailureEndsTheStartWithItsReason) {
    bool window_opened = false;
    ::testing::internal::CaptureStderr();
    const int status = launch({}, [&](app_state&) { window_opened = true; }, no_player);
    // This also ends the capture, so it comes before the checks that may print.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(window_opened);
    EXPECT_NE(said.find("mpv initialisation: could not start"), std::string::npos) << said;
    const auto log = read_file(home.documents() / "Quillet RSS Debug log.txt");
    EXPECT_NE(log.find("ERROR:mpv initialisation: could not start"), std::string::npos) << log;
}

TEST_F(AudioSetup, TheRealSetUpMakesAPlayer) { EXPECT_NO_THROW(audio::init({.null_output = true})); }

}  // namespace
