// Streams opened off the window thread, where a silent server holds only a worker.
#include "core/player/stream_opener.h"
#include "core_fixture.h"
#include "loopback_server.h"
#include "test_media.h"

using namespace quillet;
using namespace quillet::player;
namespace fs = std::filesystem;

namespace {

// Opens streams from a loopback server and checks either the position they start at or the kind of
// failure they report. The fixture starts audio without a real output, makes a six-second tone and
// serves it; where the tone cannot be made, the tests are skipped. Each test goes through open(),
// which joins the server's address to a path and hands open_stream_at the time limit and the saved
// position.
class StreamOpener : public quillet::testing::CoreTest {
protected:
    void SetUp() override {
        audio::init({.null_output = true});
        if (!quillet::testing::make_tone(home.home() / "tone.mp3", 6)) GTEST_SKIP() << "ffmpeg cannot make test media";
        server.serve("/tone.mp3", read_file(home.home() / "tone.mp3"), "audio/mpeg");
    }
    stream_outcome open(const std::string& path, saved_position saved = {}, int timeout_ms = 3000) {
        return open_stream_at(server.url(path), timeout_ms, saved);
    }
    quillet::testing::LoopbackServer server;
};

TEST_F(StreamOpener, OpensAtTheResumePointThenTheShareOfThisRun) {
    // The saved position counts bytes of audio, so two seconds are converted first; with no share
    // given, the bytes alone decide.
    const auto at_resume = open("/tone.mp3", {audio::seconds_to_bytes(2), std::nullopt});
    ASSERT_TRUE(at_resume.stream) << at_resume.error;
    EXPECT_NEAR(at_resume.stream->position_seconds(), 2.0, 0.1);
    EXPECT_EQ(server.requests().front().header("Pragma"), "no-cache");

    // When both are given the share wins: 50 percent of the six-second tone is 3 s, not the 2 s of
    // the byte position.
    const auto at_share = open("/tone.mp3", {audio::seconds_to_bytes(2), 50.0});
    ASSERT_TRUE(at_share.stream);
    EXPECT_NEAR(at_share.stream->position_seconds(), 3.0, 0.1);

    const auto beyond = open("/tone.mp3", {audio::seconds_to_bytes(600), std::nullopt});
    ASSERT_TRUE(beyond.stream) << "a position past the end is skipped, not fatal";
}

TEST_F(StreamOpener, FailuresCarryTheirKind) {
    server.serve("/page.mp3", "<html><body>No</body></html>", "text/html");
    server.stall("/silent.mp3");
    // Time enough for an answer to be judged even on a slow (sanitised) build; the
    // silent server needs only to outlast its own.
    const struct {
        const char* path;
        int timeout_ms;
        int code;
        const char* told;
    } cases[] = {
        {"/page.mp3", 10000, audio::unsupported, "We can't seem to stream that right now."},
        {"/silent.mp3", 1000, audio::timed_out, "I got a timeout error."},
        {"/bad\x01name.mp3", 1000, audio::bad_address, "We can't seem to stream that right now."},
    };
    for (const auto& c : cases) {
        const auto outcome = open(c.path, {}, c.timeout_ms);
        EXPECT_FALSE(outcome.stream) << c.path;
        EXPECT_EQ(outcome.error_code, c.code) << c.path << ": " << outcome.error;
        // Only the start is compared, so the full text may go on with advice after this sentence.
        EXPECT_TRUE(open_failure_text(outcome.error_code).starts_with(c.told)) << c.path;
    }
}

}  // namespace
