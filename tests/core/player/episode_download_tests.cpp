// One episode downloaded in the background: the file appears only when complete.
#include "core/player/episode_download.h"
#include "core_fixture.h"
#include "loopback_server.h"

#include <httplib.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace quillet;
using namespace quillet::player;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Runs episode downloads against a server on this machine and looks at three things: the progress
// record, the target file, and the ".part" file beside it. Bytes are collected in the part, which
// becomes the target only once the body is complete, so a failed or cancelled download must leave
// no part and must not touch an older target. Most tests go through fetch, which blocks until the
// download ends; the cancelling test runs the download on its own thread and watches its progress
// from outside.
class Download : public quillet::testing::CoreTest {
protected:
    void SetUp() override { fs::create_directories(downloads); }

    // Runs on the calling thread, so the progress returned is the final one. The empty stop token
    // can never ask for a stop.
    download_progress fetch(const std::string& path, download_limits limits = {}) {
        episode_download d(server.url(path), target, limits);
        d.run({});
        return d.progress();
    }
    // The suffix is added to the whole name, giving Episode.mp3.part; replacing the extension
    // would look for another file.
    bool part_left() const { return fs::exists(fs::path(target.string() + ".part")); }

    // A body that claims `announced` bytes and sends `sent` of them before the connection ends.
    void serve_cut_short(const std::string& path, std::size_t announced, std::size_t sent) {
        // Shared ownership, because the server calls the content provider after the handler has
        // returned, when a local string would be gone.
        auto body = std::make_shared<std::string>(quillet::testing::patterned_bytes(announced));
        server.handle(path, [body, sent](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(body->size(), "audio/mpeg",
                                     [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The first call writes everything up to `sent` at once.
                                         // The next call comes with offset equal to `sent`, and
                                         // returning false ends the connection while the announced
                                         // length is still owed.
                                         if (offset >= sent) return false;
                                         return sink.write(body->data() + offset, sent - offset);
                                     });
        });
    }

    quillet::testing::LoopbackServer server;
    // Has to stay above target, which is built from it: members are initialised in the order they
    // are declared.
    const fs::path downloads = home.documents() / "rss data" / "Show" / "downloads";
    const fs::path target = downloads / "Episode.mp3";
};

TEST_F(Download, ACompleteBodyBecomesTheFile) {
    // 3670016 bytes, three and a half MiB, so the body does not arrive in one piece.
    const std::string body = quillet::testing::patterned_bytes(3 * 1048576 + 524288);
    server.serve("/ep.mp3", body, "audio/mpeg");
    const auto p = fetch("/ep.mp3");
    EXPECT_EQ(p.phase, download_phase::done) << p.failure;
    EXPECT_TRUE(p.answered);
    EXPECT_EQ(p.expected, static_cast<long long>(body.size()));
    EXPECT_EQ(p.received, static_cast<long long>(body.size()));
    EXPECT_EQ(read_file(target), body);
    EXPECT_FALSE(part_left());
    // The browser-like headers go with it, and libcurl chooses the encoding.
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.header("Pragma"), "no-cache");
    // The value depends on how libcurl was built, so only its being there is checked.
    EXPECT_NE(sent.header("Accept-Encoding"), "");
}

TEST_F(Download, WithoutALengthTheCountIsAllThereIs) {
    const std::string body = quillet::testing::patterned_bytes(200000);
    server.handle("/chunked.mp3", [body](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("audio/mpeg", [body](std::size_t offset, httplib::DataSink& sink) {
            // 200000 bytes go out as three pieces of 65536 and one of 3392; the call after that
            // finds offset at the end and closes the stream.
            if (offset < body.size()) sink.write(body.data() + offset, std::min<std::size_t>(65536, body.size() - offset));
            else sink.done();
            // False would break off the connection, so true is returned even after done().
            return true;
        });
    });
    const auto p = fetch("/chunked.mp3");
    EXPECT_EQ(p.phase, download_phase::done) << p.failure;
    // A chunked answer carries no Content-Length, so the expected size stays unset rather than
    // zero.
    EXPECT_FALSE(p.expected);
    EXPECT_EQ(read_file(target), body);
    EXPECT_EQ(bytes_downloaded_text(p.received), "200000 bytes downloaded");
}

TEST_F(Download, ACompressedBodyArrivesDecoded) {
    const std::string body(300000, 'a');
    server.serve_gzip("/packed.mp3", body, "audio/mpeg");
    const auto p = fetch("/packed.mp3");
    EXPECT_EQ(p.phase, download_phase::done) << p.failure;
    EXPECT_FALSE(p.expected) << "the announced size is of the packed bytes";
    EXPECT_EQ(read_file(target), body);
}

// Among the bad answers: an empty body, which is no episode, and bodies past their cap
// (endless, or a small packed answer that unpacks to a huge one).
TEST_F(Download, BadAnswersLeaveNothingBehindAndSayWhy) {
    serve_cut_short("/short.mp3", 400000, 150000);
    server.serve("/missing.mp3", "not here", "text/plain", 404);
    server.serve("/page.mp3", "<html><body>Sign in</body></html>", "text/html; charset=utf-8");
    server.stall("/stalled.mp3");
    server.serve("/empty.mp3", "", "audio/mpeg");
    server.endless("/endless.mp3");
    // 20 MiB of zeros, which is also past the 4 MiB cap set below once unpacked, yet the message
    // expected is the one about the ratio.
    server.serve_gzip("/bomb.mp3", std::string(20u << 20, '\0'), "audio/mpeg");
    const struct {
        const char* path;
        // Only the start is compared, since what follows "The download failed: " is not fixed by
        // this test.
        const char* failure_starts;
    } cases[] = {
        {"/short.mp3", "The download failed: "},
        {"/missing.mp3", "The server answered with status 404."},
        {"/page.mp3", "The server sent a web page instead of the episode."},
        {"/stalled.mp3", "The download failed: "},
        {"/nothing\x01.mp3", "The download failed: "},
        {"/empty.mp3", "The server sent an empty answer instead of the episode."},
        {"/endless.mp3", "The download was stopped: The answer is too large (over 4194304 bytes)."},
        {"/bomb.mp3", "The download was stopped: The answer unpacks to more than 100 times its size."},
    };
    for (const auto& c : cases) {
        // 4u << 20 is 4194304, the number in the endless case's message. The stall limit of one
        // second keeps the stalled case from holding up the run.
        const auto p = fetch(c.path, {.connect_timeout_s = 5, .stall_timeout_s = 1, .max_body_bytes = 4u << 20});
        EXPECT_EQ(p.phase, download_phase::failed) << c.path;
        EXPECT_TRUE(p.failure.starts_with(c.failure_starts)) << c.path << ": " << p.failure;
        // The cases share one target, so a file left by one would also show up in those after it.
        EXPECT_FALSE(fs::exists(target)) << c.path;
        EXPECT_FALSE(part_left()) << c.path;
    }
}

TEST_F(Download, AFailedRedownloadKeepsTheGoodFile) {
    // The temporary stream is closed at the end of this statement, so the old episode is fully on
    // disk before the download starts.
    std::ofstream(target, std::ios::binary) << "the good episode";
    serve_cut_short("/short.mp3", 400000, 100);
    const auto p = fetch("/short.mp3");
    EXPECT_EQ(p.phase, download_phase::failed);
    EXPECT_EQ(read_file(target), "the good episode");
    EXPECT_FALSE(part_left());

    server.serve("/ep.mp3", "the new episode", "audio/mpeg");
    // A target that already exists does not stand in the way of a complete download; it is
    // replaced.
    EXPECT_EQ(fetch("/ep.mp3").phase, download_phase::done);
    EXPECT_EQ(read_file(target), "the new episode");
}

TEST_F(Download, WriteFailuresAreToldAndCleanedUp) {
    server.serve("/ep.mp3", quillet::testing::patterned_bytes(2 * 1048576), "audio/mpeg");

    // Something that is no file stands where the part would go.
    fs::create_directories(fs::path(target.string() + ".part") / "inside");
    auto p = fetch("/ep.mp3");
    EXPECT_EQ(p.phase, download_phase::failed);
    EXPECT_EQ(p.failure, "Unable to write to file.");
    EXPECT_FALSE(fs::exists(target));
    fs::remove_all(fs::path(target.string() + ".part"));

    // The disk fills up half way (a file size limit stands in for it).
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Half of the 2 MiB body. Only the soft limit is lowered, because an ordinary user could not
    // raise the hard one again.
    small.rlim_cur = 1048576;
    setrlimit(RLIMIT_FSIZE, &small);
    p = fetch("/ep.mp3");
    // The limit binds the whole process, so it is lifted before any check runs, and the signal
    // handler is put back only after that.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(p.phase, download_phase::failed);
    EXPECT_EQ(p.failure, "Unable to write to file.");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(part_left());

    if (geteuid() != 0) {  // a read-only folder binds everyone but root
        fs::permissions(downloads, fs::perms::owner_read | fs::perms::owner_exec);
        p = fetch("/ep.mp3");
        // Given back before the check, so that the temporary home can be deleted whatever the
        // outcome.
        fs::permissions(downloads, fs::perms::owner_all);
        EXPECT_EQ(p.failure, "Unable to write to file.");
    }
}

TEST_F(Download, CancellingStopsTheTransferAndDeletesThePart) {
    server.trickle("/slow.mp3", quillet::testing::patterned_bytes(100000), 1000, 50);
    episode_download d(server.url("/slow.mp3"), target);
    std::stop_source stop;
    // run blocks until the transfer ends, so it needs its own thread; progress is read from this
    // one meanwhile.
    std::thread worker([&] { d.run(stop.get_token()); });
    // Bounds the wait below, so a transfer that never starts fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (d.progress().received == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    // Shows that there was a part to delete; without this the check after cancelling would prove
    // little.
    EXPECT_TRUE(part_left());
    stop.request_stop();
    // The phase and the deletion are settled only once run has returned.
    worker.join();
    EXPECT_EQ(d.progress().phase, download_phase::cancelled);
    EXPECT_FALSE(part_left());
    EXPECT_FALSE(fs::exists(target));
}

// The share is cut, not rounded: 1048576 of 3670016 is 28.57 % and shows as 28. More bytes than
// expected stay at 100, and an expected size of 0 gives 0 instead of a division.
TEST(DownloadText, GaugeNeverPassesFull) {
    EXPECT_EQ(download_percent(1048576, 3670016), 28);
    EXPECT_EQ(download_percent(2097152, 3670016), 57);
    EXPECT_EQ(download_percent(3145728, 3670016), 85);
    EXPECT_EQ(download_percent(3670016, 3670016), 100);
    EXPECT_EQ(download_percent(5000000, 3670016), 100);
    EXPECT_EQ(download_percent(10, 0), 0);
}

}  // namespace
