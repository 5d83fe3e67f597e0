// An import killed with SIGKILL at random points: the next start and a re-import end
// with exactly the list's feeds, no folder without its record and no temporary file.
#include "core_fixture.h"
#include "loopback_server.h"

#include "core/exchange/import_worker.h"
#include "core/store/feed_store.h"
#include "core/store/stored_json.h"

#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

constexpr int kFeeds = 8;

class ImportKilled : public CoreTest {
protected:
    // The feeds are served by a process of its own, so this one starts no thread and
    // may fork the imports safely.
    void SetUp() override {
        savepath = home.documents() / "rss data";
        state.settings.update([&](user_settings& s) { s.save_path = savepath.string(); });
        int port_pipe[2];
        ASSERT_EQ(pipe(port_pipe), 0);
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            LoopbackServer server;
            for (int i = 0; i < kFeeds; ++i)
                server.serve("/f" + std::to_string(i),
                             R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Feed )" + std::to_string(i) +
                                 R"(</title><item><title>Newest</title></item></channel></rss>)");
            const int port = server.port();
            if (write(port_pipe[1], &port, sizeof port) != sizeof port) _exit(1);
            for (;;) pause();
        }
        int port = 0;
        ASSERT_EQ(read(port_pipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
        close(port_pipe[0]);
        close(port_pipe[1]);
        for (int i = 0; i < kFeeds; ++i)
            entries.push_back({"http://127.0.0.1:" + std::to_string(port) + "/f" + std::to_string(i), {}});
    }

    void TearDown() override {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        CoreTest::TearDown();
    }

    // A start of the program in a child: the feed store loaded as the start loads it,
    // then the list imported, every taken name answered with Yes as a user would.
    pid_t start_import() {
        const pid_t child = fork();
        if (child != 0) return child;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        try {
            for (auto& r : load_feed_folders(savepath)) state.feeds.put(std::move(r));
            std::atomic<std::size_t> handled{0};
            const import_report report =
                import_feeds(state, entries, [](const std::string&) { return true; }, {}, handled);
            _exit(report.failures.empty() ? 0 : 2);
        } catch (...) {
            _exit(3);
        }
    }

    static int wait_exit(pid_t child) {
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // What lies on the disk, before any start has tidied it: a problem found, or "".
    std::string problem_on_disk() const {
        std::set<std::string> wanted;
        for (const auto& e : entries) wanted.insert(e.address);
        std::set<std::string> filed;
        for (const auto& folder : fs::directory_iterator(savepath)) {
            const fs::path record = folder.path() / "url.dat";
            if (!fs::exists(record)) return "a folder without its record: " + folder.path().filename().string();
            filed.insert(read_stored_json(record)["0"].get<std::string>());
            for (const auto& file : fs::recursive_directory_iterator(folder.path()))
                if (file.path().filename().string().find(".tmp") != std::string::npos)
                    return "a temporary file: " + file.path().string();
        }
        const auto count = std::distance(fs::directory_iterator(savepath), fs::directory_iterator());
        if (filed != wanted || count != kFeeds) return std::to_string(count) + " folders, not the list's feeds";
        return "";
    }

    fs::path savepath;
    std::vector<import_entry> entries;

private:
    pid_t server_ = -1;
};

TEST_F(ImportKilled, AReimportAfterAnyKillEndsWithExactlyTheListsFeeds) {
#ifdef __SANITIZE_THREAD__
    // The forked server's threads run inside cpp-httplib's uninstrumented library, where
    // ThreadSanitizer sees races that are not there and ends the server; the
    // AddressSanitizer build runs this test.
    GTEST_SKIP() << "forked loopback server under ThreadSanitizer";
#endif
    fs::create_directories(savepath);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_exit(start_import()), 0);
    const auto whole_import = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(problem_on_disk(), "");

    std::mt19937 random(20261217);
    std::uniform_int_distribution<long long> kill_at(0, whole_import.count());
    for (int round = 0; round < 24; ++round) {
        fs::remove_all(savepath);
        fs::create_directories(savepath);
        const pid_t killed = start_import();
        const long long after_us = kill_at(random);
        usleep(static_cast<useconds_t>(after_us));
        kill(killed, SIGKILL);
        wait_exit(killed);
        ASSERT_EQ(wait_exit(start_import()), 0) << "round " << round;
        ASSERT_EQ(problem_on_disk(), "") << "round " << round << ", killed after " << after_us << " us";
    }
}

// A start removes only what a killed save of ours leaves: a new feed folder's temporary
// ("<name>~tmp<pid>-<n>") whose process is gone, or has our own pid (an earlier run in a
// pid namespace), holding no more than the save puts there. Every other folder stays,
// empty or not: a save path may be a home folder with the user's Public or Videos in it,
// and a feed's title may read like a temporary file's name.
TEST_F(ImportKilled, AStartRemovesOnlyTheTemporaryFoldersOfKilledSaves) {
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const pid_t running = fork();  // a running copy of this program
    if (running == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        pause();
        _exit(0);
    }
    const auto being_made = [](pid_t pid, const char* n) { return "~tmp" + std::to_string(pid) + "-" + n; };
    const auto being_written = [](pid_t pid, const char* n) { return ".tmp" + std::to_string(pid) + "-" + n; };
    const fs::path outside = home.home() / "outside";
    fs::create_directories(outside);
    const struct {
        std::string folder;
        std::vector<std::string> contents;  // a trailing "/" makes a folder, "@" a link to an empty one
        bool kept;
    } cases[] = {
        {"Public", {}, true},
        {"Only downloads", {"downloads/"}, true},
        {"A download", {"downloads/", "downloads/episode.mp3"}, true},
        {"Another folder", {"notes/"}, true},
        {"A file", {"readme.txt"}, true},
        {"Downloads as a file", {"downloads"}, true},
        {"Made" + being_made(dead, "140234"), {}, false},
        {"Record being written" + being_made(dead, "9"), {"url.dat" + being_written(dead, "140234")}, false},
        {"Record written" + being_made(dead, "9"), {"url.dat", "downloads/"}, false},
        {"An earlier run's" + being_made(getpid(), "9"), {"url.dat", "downloads/"}, false},
        {"A running copy's" + being_made(running, "9"), {"url.dat"}, true},
        {"More than a save puts there" + being_made(dead, "9"), {"url.dat", "feed.dat"}, true},
        {"A download in it" + being_made(dead, "9"), {"downloads/", "downloads/episode.mp3"}, true},
        {"Downloads as a file" + being_made(dead, "9"), {"downloads"}, true},
        {"Downloads as a link" + being_made(dead, "9"), {"downloads@"}, true},
        {"No thread" + being_made(dead, ""), {}, true},
        {being_made(dead, "9"), {}, true},  // no name
        {"Not a pid~tmpx-9", {}, true},
        {"A feed titled" + being_written(dead, "9"), {"url.dat", "downloads/"}, true},
    };
    for (const auto& c : cases) {
        fs::create_directories(savepath / c.folder);
        for (std::string item : c.contents) {
            const bool folder = item.ends_with("/"), link = item.ends_with("@");
            if (link) item.pop_back();
            const fs::path path = savepath / c.folder / item;
            if (folder) fs::create_directories(path);
            else if (link) fs::create_directory_symlink(outside, path);
            else platform::write_file_atomically(path, "x");
        }
    }
    const fs::path link = savepath / ("A link" + being_made(dead, "9"));
    fs::create_directory_symlink(outside, link);
    fs::create_directories(savepath / "Filed" / "downloads");
    platform::write_file_atomically(savepath / "Filed" / "url.dat", R"({"0":"http://f/","title":"Filed"})");

    EXPECT_EQ(load_feed_folders(savepath).size(), 1u);
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(savepath / c.folder), c.kept) << c.folder;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(outside));
    EXPECT_TRUE(fs::exists(savepath / "Filed" / "downloads"));
}

}  // namespace
