/*
 * Tests the audio library's byte conversion, streams and event sound channel, with init() asked
 * for null output. Media sets the library up and makes the test tones once, before the first test;
 * tests that need them start with REQUIRE_MEDIA() and are skipped when they could not be made.
 * Playback goes on while a test runs, so tests poll with eventually(), use bounded waits and
 * compare positions with tolerances. The HTTP tests talk to loopback servers, and failures are
 * judged by the code an AudioError carries.
 */
#include "audio/audio.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace quillet::audio;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Test media made once per run with ffmpeg in a temporary folder.
class Media : public ::testing::Environment {
public:
    // Stays false unless every step of SetUp succeeds. It is static so that REQUIRE_MEDIA() and
    // the path helpers work without the environment object.
    static inline bool ready = false;
    static inline fs::path dir;
    static fs::path wav() { return dir / "tone.wav"; }          // 3 s
    static fs::path mp3() { return dir / "tone.mp3"; }          // 3 s
    static fs::path chaptered() { return dir / "chapters.mp3"; }
    static fs::path cue() { return dir / "cue.ogg"; }           // 0.3 s
    static fs::path chime() { return dir / "chime.ogg"; }       // 0.3 s

    void SetUp() override {
        // Comes before the early returns, because tests that need no media use the library too.
        init({.null_output = true});
        std::string tmpl = (fs::temp_directory_path() / "quillet-audio-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so tmpl then names the real folder. On
        // failure dir stays empty, which tells TearDown that there is nothing to remove.
        if (!mkdtemp(tmpl.data())) return;
        dir = tmpl;
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return;
        // The && chain stops at the first failure, and the chapters go in last because their file
        // must exist by then.
        ready = tone(wav(), 3) && tone(mp3(), 3) && tone(chaptered(), 3) && tone(cue(), 0.3) &&
                tone(chime(), 0.3) && add_chapters(chaptered());
    }
    void TearDown() override {
        // With an error code remove_all does not throw on a file it cannot delete, so a failed
        // cleanup does not fail the run.
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

private:
    static bool tone(const fs::path& out, double seconds) {
        std::ostringstream cmd;
        // ffmpeg picks the output format from the file's extension, so one command serves wav, mp3
        // and ogg. -nostdin keeps it from reading the terminal of the test run.
        cmd << "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration="
            << seconds << " -ac 2 '" << out.string() << "'";
        return std::system(cmd.str().c_str()) == 0;
    }
    static bool add_chapters(const fs::path& file) {
        TagLib::MPEG::File f(file.c_str());
        // true creates the tag when the file has none yet.
        auto* tag = f.ID3v2Tag(true);
        struct { const char* id; unsigned start, end; const char* title; } chapters[] = {
            {"ch0", 0, 1500, "Opening"}, {"ch1", 1500, 3000, "Second part"}};
        // Start and end are in milliseconds. The objects made with new are not freed here: the
        // chapter frame takes over its embedded title, and the tag takes over the chapter frame.
        for (const auto& c : chapters) {
            auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
            title->setText(c.title);
            TagLib::ID3v2::FrameList embedded;
            embedded.append(title);
            tag->addFrame(new TagLib::ID3v2::ChapterFrame(c.id, c.start, c.end, 0xFFFFFFFF, 0xFFFFFFFF, embedded));
        }
        return f.save(TagLib::MPEG::File::ID3v2);
    }
};
// The variable exists only so that its initialiser registers the environment before main() runs.
// GoogleTest owns and deletes the object.
const auto* media_env = ::testing::AddGlobalTestEnvironment(new Media);

// A macro, not a function, because GTEST_SKIP() returns from the function it stands in; it
// therefore has to be used directly in the test body.
#define REQUIRE_MEDIA() \
    if (!Media::ready) GTEST_SKIP() << "ffmpeg is not available to make test media"

// Polls until the condition holds or the limit passes; true when it held.
bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 5s) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return cond();
}

// Passes only when f throws an AudioError with exactly this code. An exception of another type is
// not caught here and fails the test through GoogleTest.
void expect_error(const std::function<void()>& f, int code) {
    try {
        f();
        ADD_FAILURE() << "no AudioError thrown";
    } catch (const AudioError& e) {
        EXPECT_EQ(e.code(), code) << e.what();
    }
}

TEST(AudioBytes, ConvertAtTheFixedRate) {
    // 176400 is 44100 frames a second at 4 bytes each. Half a frame's time would be 2 bytes and
    // has to give 0, so results fall on whole frames.
    EXPECT_EQ(bytes_per_second, 176400);
    struct { double seconds; int64_t bytes; } cases[] = {
        {0, 0}, {1, 176400}, {0.5, 88200}, {90, 90 * 176400},
        {1.0 / 44100 * 0.5, 0},  // less than a sample frame
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(seconds_to_bytes(c.seconds), c.bytes) << c.seconds;
    EXPECT_DOUBLE_EQ(bytes_to_seconds(176400), 1.0);
    EXPECT_DOUBLE_EQ(bytes_to_seconds(88200 + 176400), 1.5);
    // 4936 bytes are 1234 frames. The quotient is not exact in binary, so this catches a
    // conversion back that lands one frame short.
    EXPECT_EQ(seconds_to_bytes(bytes_to_seconds(1234 * 4)), 1234 * 4);
}

TEST(AudioStream, OpensPausedAtStartWithItsLength) {
    REQUIRE_MEDIA();
    for (const auto& file : {Media::wav(), Media::mp3()}) {
        SCOPED_TRACE(file.string());
        auto s = Stream::open_file(file);
        EXPECT_EQ(s->source(), file.string());
        EXPECT_NEAR(s->length_seconds(), 3.0, 0.1);
        // The same tolerance as above in bytes: 529200, give or take 17640.
        EXPECT_NEAR(static_cast<double>(s->length_bytes()), 3.0 * bytes_per_second, 0.1 * bytes_per_second);
        EXPECT_NEAR(s->position_seconds(), 0.0, 0.01);
        EXPECT_FALSE(s->playing());
        EXPECT_FALSE(s->ended());
        EXPECT_TRUE(s->chapters().empty());
    }
}

TEST(AudioStream, PlayAdvancesAndPauseFreezes) {
    REQUIRE_MEDIA();
    auto s = Stream::open_file(Media::wav());
    s->play();
    EXPECT_TRUE(s->playing());
    // An assertion, since the freeze below proves nothing unless the position has moved first.
    ASSERT_TRUE(eventually([&] { return s->position_seconds() > 0.2; }));
    s->pause();
    EXPECT_FALSE(s->playing());
    std::this_thread::sleep_for(50ms);  // the output's last buffer
    const double frozen = s->position_seconds();
    std::this_thread::sleep_for(200ms);
    // Exact equality is meant: once paused and drained, the position may not creep at all.
    EXPECT_DOUBLE_EQ(s->position_seconds(), frozen);
    EXPECT_EQ(s->position_bytes(), seconds_to_bytes(frozen));
}

// Also paused after it has played, when the output's buffer makes mpv read short.
TEST(AudioStream, SeeksExactlyAndClampsToTheStream) {
    REQUIRE_MEDIA();
    auto s = Stream::open_file(Media::mp3());
    // The measured length is used for the clamped case, because it may differ from 3 s by up to
    // 0.1 s, more than the 0.03 s allowed for a seek.
    const double length = s->length_seconds();
    // The targets go backwards as well as forwards, and the last two lie outside the stream on
    // either side.
    struct { double target; double expected; } cases[] = {
        {1.25, 1.25}, {0.5, 0.5}, {2.5, 2.5}, {-3, 0}, {60, length},
    };
    for (const bool played : {false, true}) {
        if (played) {
            // The first pass ended with the seek to 60, which leaves the stream at its end.
            s->play();  // from the start again
            ASSERT_TRUE(eventually([&] { return s->position_seconds() > 0.3; }));
            s->pause();
        }
        for (const auto& c : cases) {
            s->seek_seconds(c.target);
            EXPECT_NEAR(s->position_seconds(), c.expected, 0.03) << c.target << (played ? " after playing" : "");
        }
    }
    s->seek_bytes(seconds_to_bytes(2.0));
    EXPECT_NEAR(s->position_seconds(), 2.0, 0.03);
    EXPECT_NEAR(static_cast<double>(s->position_bytes()), 2.0 * bytes_per_second, 0.03 * bytes_per_second);
}

TEST(AudioStream, StopPausesAndRewinds) {
    REQUIRE_MEDIA();
    auto s = Stream::open_file(Media::wav());
    s->seek_seconds(1.5);
    s->play();
    s->stop();
    EXPECT_FALSE(s->playing());
    EXPECT_NEAR(s->position_seconds(), 0.0, 0.03);
}

TEST(AudioStream, VolumeIsClampedToSilenceAndDoubleLevel) {
    REQUIRE_MEDIA();
    auto s = Stream::open_file(Media::wav());
    // Values above 2 come down to 2 and negative ones up to 0. Infinity is treated like NaN and
    // gives silence, not the maximum.
    struct { double set; double expected; } cases[] = {
        {0.5, 0.5}, {1.0, 1.0}, {1.7, 1.7}, {2.0, 2.0}, {0, 0}, {5, 2.0}, {-1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        s->set_volume(c.set);
        EXPECT_NEAR(s->volume(), c.expected, 1e-6) << c.set;
    }
}

// Advance of the position per second of wall time while playing at the given tempo.
double measured_speed(double tempo_percent) {
    auto s = Stream::open_file(Media::wav());
    s->set_tempo(tempo_percent);
    s->play();
    // Waits until the position moves, so the time playback takes to start is not measured.
    eventually([&] { return s->position_seconds() > 0.05; });
    const double p0 = s->position_seconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(500ms);
    const double p1 = s->position_seconds();
    // Divides by the time that really passed, as the sleep may overrun. At tempo 100 the position
    // gains about 1 s in 500 ms, which gives 2.
    return (p1 - p0) / std::chrono::duration<double>(Clock::now() - t0).count();
}

TEST(AudioStream, TempoChangesTheSpeed) {
    REQUIRE_MEDIA();
    // Tempo is a change in percent: 0 is normal, 100 doubles and -50 halves. The two changed
    // speeds are compared with the measured normal one, so an error common to all runs cancels
    // out.
    const double normal = measured_speed(0);
    const double fast = measured_speed(100);
    const double slow = measured_speed(-50);
    EXPECT_NEAR(normal, 1.0, 0.25);
    EXPECT_NEAR(fast / normal, 2.0, 0.4);
    EXPECT_NEAR(slow / normal, 0.5, 0.15);
}

TEST(AudioStream, EndOfStreamIsReportedAndPlayStartsAgain) {
    REQUIRE_MEDIA();
    auto s = Stream::open_file(Media::wav());
    // Leaves about 0.4 s to play, well inside the 5 s that eventually() allows.
    s->seek_seconds(2.6);
    s->play();
    ASSERT_TRUE(eventually([&] { return s->ended(); }));
    EXPECT_FALSE(s->playing());
    EXPECT_NEAR(s->position_seconds(), s->length_seconds(), 0.05);
    s->play();
    EXPECT_FALSE(s->ended());
    EXPECT_TRUE(s->playing());
    // A position below 1 s shows that play() went back to the start and did not resume near 3 s.
    EXPECT_LT(s->position_seconds(), 1.0);
}

TEST(AudioStream, ReportsId3Chapters) {
    REQUIRE_MEDIA();
    auto s = Stream::open_file(Media::chaptered());
    const auto chapters = s->chapters();
    // Must stop the test on a mismatch, because the lines below index both entries.
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, "Opening");
    EXPECT_NEAR(chapters[0].start_seconds, 0.0, 0.05);
    EXPECT_EQ(chapters[1].title, "Second part");
    EXPECT_NEAR(chapters[1].start_seconds, 1.5, 0.05);
}

TEST(AudioStream, OpeningFailuresCarryACode) {
    REQUIRE_MEDIA();
    const fs::path text = Media::dir / "notes.mp3";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // it is opened as audio.
    std::ofstream(text) << "this is not audio\n";
    // A folder is reported as not found, just like a missing name, while an existing file without
    // audio is unsupported.
    struct { fs::path file; int code; } cases[] = {
        {Media::dir / "missing.ogg", file_not_found},
        {Media::dir, file_not_found},
        {text, unsupported},
    };
    for (const auto& c : cases) expect_error([&] { Stream::open_file(c.file); }, c.code);
}

TEST(AudioStream, RefusesAddressesThatAreNotHttp) {
    // Covers other schemes, a plain path, an address with no host, a line break inside an address
    // and an empty one. Expecting bad_address and not load_failed shows that the address itself
    // was turned down.
    const char* urls[] = {
        "ftp://127.0.0.1/a.mp3", "file:///etc/passwd", "/tmp/a.mp3", "http://", "ytdl://x",
        "av://lavfi:sine", "http://127.0.0.1/a.mp3\r\nX-Evil: 1", "",
    };
    for (const char* url : urls) expect_error([&] { Stream::open_url(url, {}, 1000); }, bad_address);
}

// A loopback HTTP server that serves the test tone and remembers the request headers.
class ToneServer {
public:
    explicit ToneServer(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        body_.assign(std::istreambuf_iterator<char>(in), {});
        server_.Get("/tone.wav", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The handler runs on a server thread while the test may call header(), so both
                // take the lock. Each request replaces the headers of the one before.
                std::lock_guard lock(mutex_);
                headers_ = req.headers;
            }
            res.set_content(body_, "audio/wav");
        });
        // The port is bound before the thread starts, so url() is right as soon as the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits for the server to run, so that a request or an early stop() does not come before
        // it listens.
        eventually([this] { return server_.is_running(); });
    }
    ~ToneServer() {
        // stop() makes the listening call return, without which join() would wait for ever. The
        // thread has to be joined before server_ is destroyed, since it uses it.
        server_.stop();
        thread_.join();
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string header(const char* name) {
        std::lock_guard lock(mutex_);
        auto it = headers_.find(name);
        return it == headers_.end() ? "" : it->second;
    }

private:
    std::string body_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    httplib::Headers headers_;
};

TEST(AudioUrl, StreamsOverHttpWithTheCallersHeaders) {
    REQUIRE_MEDIA();
    ToneServer server(Media::wav());
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"X-Podcast-Test", "yes"}, {"User-Agent", "QuilletRSS/test"}, {"Accept-Encoding", "gzip, br"}};
    auto s = Stream::open_url(server.url("/tone.wav"), headers, 2000);
    EXPECT_EQ(s->source(), server.url("/tone.wav"));
    EXPECT_NEAR(s->length_seconds(), 3.0, 0.1);
    EXPECT_EQ(server.header("X-Podcast-Test"), "yes");
    EXPECT_EQ(server.header("User-Agent"), "QuilletRSS/test");
    // The caller's "gzip, br" must not reach the server, although the other headers arrive
    // unchanged.
    EXPECT_EQ(server.header("Accept-Encoding"), "identity");
    s->play();
    EXPECT_TRUE(eventually([&] { return s->position_seconds() > 0.1; }));
}

TEST(AudioUrl, RefusesHeadersThatWouldSplitTheRequest) {
    // A line break in a value, a line break in a name, an empty name and a colon in a name. No
    // server is needed, since the expected code is the one for refused arguments, not for a failed
    // connection.
    const std::vector<std::pair<std::string, std::string>> cases[] = {
        {{"X-A", "1\r\nX-Evil: 2"}}, {{"X-A\nB", "1"}}, {{"", "1"}}, {{"X-A: b", "c"}},
    };
    for (const auto& headers : cases)
        expect_error([&] { Stream::open_url("http://127.0.0.1:9/a.mp3", headers, 1000); }, bad_address);
}

TEST(AudioUrl, MissingResourceFailsToLoad) {
    REQUIRE_MEDIA();
    ToneServer server(Media::wav());
    // The server has no handler for this path and answers 404.
    expect_error([&] { Stream::open_url(server.url("/nothing.mp3"), {}, 2000); }, load_failed);
}

TEST(AudioUrl, GivesUpOnAServerThatNeverAnswers) {
    // Listens but never accepts: the connection succeeds and no byte ever arrives.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the system picks a free one, and getsockname() below reads
    // it back.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The system completes connections waiting in the backlog on its own, so the client connects
    // although accept() is never called.
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/a.mp3";

    const auto start = Clock::now();
    try {
        Stream::open_url(url, {}, 700);
        ADD_FAILURE() << "opened a stream from a silent server";
    } catch (const AudioError& e) {
        // Either code will do, as the test does not fix which limit runs out first; expect_error()
        // takes only one code.
        EXPECT_TRUE(e.code() == load_failed || e.code() == timed_out) << e.what();
    }
    // Generous beside the 700 ms asked for, so it fails on a hang and not on a slow machine.
    EXPECT_LT(Clock::now() - start, 5s);
    close(fd);
}

TEST(AudioEventChannel, ANewSoundReplacesTheOneHeld) {
    REQUIRE_MEDIA();
    // The second sound decides when the channel is quiet: the 3 s tone is stopped by
    // the cue, and the end of a replaced sound is not the end of the newer one.
    struct { fs::path first, second; std::chrono::milliseconds gap; bool quiet_soon; } cases[] = {
        {Media::wav(), Media::cue(), 200ms, true},
        {Media::wav(), Media::wav(), 200ms, false},
        {Media::cue(), Media::wav(), 200ms, false},
        {Media::cue(), Media::wav(), 0ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.filename().string() + " then " + c.second.filename().string() + " after " +
                     std::to_string(c.gap.count()) + " ms");
        EventSoundChannel channel;
        channel.play(c.first);
        std::this_thread::sleep_for(c.gap);  // loaded and under way
        channel.play(c.second, 0.5);
        // 2 s leaves a loaded machine time to start the 0.3 s cue, and is still well
        // before the 3 s tone would end of itself.
        EXPECT_EQ(channel.wait_until_quiet(c.quiet_soon ? 2s : 1s), c.quiet_soon);
        // After a wait that timed out the channel must still be playing, and after one that
        // succeeded it must not be.
        EXPECT_EQ(channel.playing(), !c.quiet_soon);
    }
}

TEST(AudioEventChannel, GoesQuietWhenTheSoundEndsAndWaitsWithinTheBound) {
    REQUIRE_MEDIA();
    EventSoundChannel channel;
    EXPECT_FALSE(channel.playing());
    // A channel that has played nothing counts as quiet, so even a zero wait succeeds.
    EXPECT_TRUE(channel.wait_until_quiet(0ms));

    channel.play(Media::cue());
    EXPECT_TRUE(channel.playing());
    EXPECT_TRUE(channel.wait_until_quiet(5s));
    EXPECT_FALSE(channel.playing());

    channel.play(Media::wav());
    const auto start = Clock::now();
    // A wait that runs out returns false near its own bound, not at the end of the 3 s tone, and
    // leaves the sound playing.
    EXPECT_FALSE(channel.wait_until_quiet(100ms));
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(channel.playing());
}

TEST(AudioEventChannel, EverySoundPlayedAgainPlaysToItsEnd) {
    REQUIRE_MEDIA();
    // The first file, a file played after it, the same file twice in a row, and one
    // cut short by another: each play lasts its whole 0.3 s again and then ends.
    const fs::path order[] = {Media::cue(), Media::chime(), Media::chime(), Media::cue(), Media::wav()};
    EventSoundChannel channel;
    // The middle round plays at half volume, so a change of volume between plays is covered too.
    for (int round = 0; round < 3; ++round) {
        for (const auto& file : order) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + file.filename().string());
            channel.play(file, round == 1 ? 0.5 : 1.0);
            // Still sounding after 0.1 s of at least 0.3 s, which a play that ended at once would
            // fail.
            EXPECT_FALSE(channel.wait_until_quiet(100ms)) << "over before it could have been heard";
            // The tone is last in the order and is not waited for, so the cue of the next round
            // cuts it short.
            if (file != Media::wav()) {
                EXPECT_TRUE(channel.wait_until_quiet(2s));
            }
        }
    }
    channel.play(Media::cue());
    EXPECT_TRUE(channel.wait_until_quiet(2s)) << "the tone cut short is not waited for";

    // A longer file played after a shorter one is not cut at the shorter one's length.
    EventSoundChannel fresh;
    fresh.play(Media::cue());
    EXPECT_TRUE(fresh.wait_until_quiet(2s));
    fresh.play(Media::wav());
    EXPECT_FALSE(fresh.wait_until_quiet(1s)) << "the 3 s tone ended with the 0.3 s cue";
}

TEST(AudioEventChannel, MissingFileThrowsAndChangesNothing) {
    REQUIRE_MEDIA();
    EventSoundChannel channel;
    channel.play(Media::wav());
    for (const auto& file : {Media::dir / "missing.ogg", Media::dir}) {
        SCOPED_TRACE(file.string());
        // play() itself has to throw, and the check after it shows that the sound already held
        // goes on.
        expect_error([&] { channel.play(file); }, file_not_found);
        EXPECT_TRUE(channel.playing());
    }
    // The channel must still accept a new sound after the failed calls.
    channel.play(Media::cue());
    EXPECT_TRUE(channel.wait_until_quiet(2s));
}

TEST(AudioEventChannel, FileThatIsNotAudioLeavesItQuiet) {
    REQUIRE_MEDIA();
    const fs::path text = Media::dir / "notes.ogg";
    std::ofstream(text) << "this is not audio\n";
    // A playlist naming a sound is not a sound either: its entries are not played.
    const fs::path playlist = Media::dir / "list.m3u";
    std::ofstream(playlist) << Media::wav().string() << "\n";
    EventSoundChannel channel;
    for (const auto& file : {text, playlist}) {
        SCOPED_TRACE(file.string());
        // Unlike a missing file, one that exists but holds no sound is not reported by an
        // exception; the channel just becomes quiet and then has to play the cue as usual.
        EXPECT_NO_THROW(channel.play(file));
        EXPECT_TRUE(channel.wait_until_quiet(5s));
        channel.play(Media::cue());
        EXPECT_TRUE(channel.wait_until_quiet(5s));
    }
}

TEST(AudioEventChannel, CallsFromSeveralThreadsAtOnce) {
    REQUIRE_MEDIA();
    EventSoundChannel channel;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it; channel may be taken by reference, as the
        // threads are joined before it goes.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Adding t makes neighbouring threads begin with different sounds, so they replace
                // each other's.
                channel.play((i + t) % 2 ? Media::cue() : Media::wav(), 0.5);
                EXPECT_THROW(channel.play(Media::dir / "missing.ogg"), AudioError);
                // The results of this and the next call are ignored, since another thread may
                // change the state at any moment.
                channel.playing();
                channel.wait_until_quiet(1ms);
            }
        });
    }
    for (auto& t : threads) t.join();
    // With the threads joined this play is the last one, so the channel must become quiet when the
    // cue ends.
    channel.play(Media::cue());
    EXPECT_TRUE(channel.wait_until_quiet(5s));
}

TEST(AudioEventChannel, EndsCleanlyAtAnyStage) {
    REQUIRE_MEDIA();
    // Before the player exists, while a sound loads, while it plays.
    for (auto delay : {0ms, 5ms, 200ms}) {
        SCOPED_TRACE(delay.count());
        { EventSoundChannel idle; }
        // There is nothing to compare here: the test passes when the destructor returns at each
        // stage without a hang or a crash.
        EventSoundChannel channel;
        std::this_thread::sleep_for(delay);
        channel.play(Media::wav());
        std::this_thread::sleep_for(delay);
    }
}

TEST(AudioSounds, ShippedSoundsAreShort) {
    const char* dir = std::getenv("QUILLET_DATA_DIR");
    // The sounds come from the data folder, not from Media, so this test depends on the variable
    // and not on ffmpeg.
    if (!dir) GTEST_SKIP() << "QUILLET_DATA_DIR is not set";
    for (const char* name : {"intro.ogg", "ding.ogg", "checked.ogg", "tada.ogg", "loadcomplete.ogg", "keyover.ogg",
                             "favorite.ogg", "unfavorite.ogg", "close.ogg"}) {
        SCOPED_TRACE(name);
        auto s = Stream::open_file(fs::path(dir) / name);
        EXPECT_GT(s->length_seconds(), 0.05);
        EXPECT_LT(s->length_seconds(), 1.6);
    }
}

}  // namespace
