#include "core_fixture.h"

#include "core/settings/settings_file.h"
#include "core/store/passwords.h"
#include "core/text/ascii.h"
#include "platform/paths.h"

#include <csignal>
#include <algorithm>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet::testing {
namespace {

// One run of the start-up in a process of its own, with its output read line by line.
class Probe {
public:
    // Other copies of the probe may run at the same time (parallel test runs): by default it
    // answers the "already running" question with yes, so they do not stop one another.
    // `other_home`: a home folder of its own, as another user's or another session's copy has.
    // `before_start`: runs with the probe's pid before the probe's start-up begins.
    explicit Probe(const char* answer = "yes", const fs::path& other_home = {},
                   const std::function<void(pid_t)>& before_start = {}) {
        int out[2], go[2];
        if (pipe(out) != 0 || pipe(go) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(go[1]);
            char ready;
            if (read(go[0], &ready, 1) != 1) _exit(125);
            if (!other_home.empty()) {
                setenv("HOME", other_home.c_str(), 1);
                setenv("XDG_CONFIG_HOME", (other_home / ".config").c_str(), 1);
                if (chdir(other_home.c_str()) != 0) _exit(126);
            }
            dup2(out[1], 1);
            close(out[0]);
            execl(QUILLET_STARTUP_PROBE, QUILLET_STARTUP_PROBE, answer, nullptr);
            _exit(127);
        }
        close(out[1]);
        close(go[0]);
        fd_ = out[0];
        if (before_start) before_start(pid_);
        const char ready = 1;
        const bool started = write(go[1], &ready, 1) == 1;
        close(go[1]);
        if (!started) throw std::runtime_error("probe not started");
    }
    ~Probe() {
        if (!exited_) {
            kill(pid_, SIGKILL);
            wait_exit();
        }
        close(fd_);
    }

    // Reads until a line starting with `prefix`; false at the end of output or after 30 s.
    bool wait_for(const std::string& prefix) {
        for (;;) {
            for (auto& l : lines_)
                if (l.rfind(prefix, 0) == 0) return true;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0) return false;
            char buf[512];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return false;
            pending_.append(buf, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1))
                lines_.push_back(pending_.substr(0, nl));
        }
    }
    // Reads the whole output of a process that has ended or is ending.
    void drain() { wait_for(std::string(1, '\0')); }
    int wait_exit() {
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::vector<std::string>& lines() const { return lines_; }
    bool said(const std::string& line) const { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); }
    int pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    std::string pending_;
    std::vector<std::string> lines_;
};

class Startup : public CoreTest {
protected:
    fs::path pidfile() const { return platform::config_dir() / "quillet rss.pid"; }
    fs::path checkfile() const { return platform::config_dir() / "quillet rss.check"; }
    void stop() { write_file(home.workdir() / "stop", ""); }
    static void SetUpTestSuite() { setenv("QUILLET_AUDIO_NULL", "1", 1); }
};

TEST_F(Startup, FirstStartWritesItsPidAndClosingRemovesTheFiles) {
    Probe first;
    ASSERT_TRUE(first.wait_for("WINDOW"));
    EXPECT_EQ(read_file(pidfile()), std::to_string(first.pid()));
    EXPECT_TRUE(fs::is_directory(home.documents() / "rss data"));
    stop();
    EXPECT_EQ(first.wait_exit(), 0);
    EXPECT_FALSE(fs::exists(pidfile()));
    EXPECT_FALSE(fs::exists(checkfile()));
}

TEST_F(Startup, ASecondStartAsksThenHandsOverOrStops) {
    Probe first;
    ASSERT_TRUE(first.wait_for("WINDOW"));
    {
        Probe refused("no");
        EXPECT_EQ(refused.wait_exit(), 0);
        refused.drain();
        EXPECT_TRUE(refused.said(
            "ASK Warning!|You appear to be already running Quillet RSS. Are you sure you wish to launch another copy?"));
        EXPECT_FALSE(fs::exists(checkfile()));
    }
    Probe second("yes");
    EXPECT_EQ(second.wait_exit(), 0);
    second.drain();
    for (const auto& l : second.lines()) EXPECT_EQ(l.rfind("WINDOW", 0), std::string::npos);
    EXPECT_EQ(read_file(checkfile()), "hi");
    EXPECT_EQ(read_file(pidfile()), std::to_string(first.pid()));
    stop();
    EXPECT_EQ(first.wait_exit(), 0);
}

// A live process that is not this program; it ends with the test, also when an assertion fails.
class Stranger {
public:
    Stranger() {
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            pause();
            _exit(0);
        }
    }
    ~Stranger() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

TEST_F(Startup, APidFileThatNamesNoCopyOfUsIsOverwritten) {
    Stranger stranger;
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    for (const std::string& stale : {std::to_string(stranger.pid()), std::to_string(dead), std::string("not a number"),
                                     std::string("")}) {
        SCOPED_TRACE(stale);
        write_file(pidfile(), stale);
        Probe p;
        ASSERT_TRUE(p.wait_for("WINDOW"));
        EXPECT_EQ(read_file(pidfile()), std::to_string(p.pid()));
        stop();
        EXPECT_EQ(p.wait_exit(), 0);
        fs::remove(home.workdir() / "stop");
    }
}

TEST_F(Startup, ACopyRunningForAnotherHomeIsNoReasonToStop) {
    const fs::path other = home.home() / "other";
    fs::create_directories(other / "Documents");
    Probe elsewhere("yes", other);
    ASSERT_TRUE(elsewhere.wait_for("WINDOW"));
    write_file(pidfile(), std::to_string(elsewhere.pid()));  // as if it had written ours
    Probe p;
    ASSERT_TRUE(p.wait_for("WINDOW")) << "the copy elsewhere would never read our check file";
    EXPECT_EQ(read_file(pidfile()), std::to_string(p.pid()));
    EXPECT_FALSE(fs::exists(checkfile()));
    stop();
    write_file(other / "stop", "");
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(elsewhere.wait_exit(), 0);
}

TEST_F(Startup, PortableModeKeepsInstanceFilesInTheWorkingDirectory) {
    write_file(home.workdir() / "Quillet RSS Settings.dat", "[]");
    Probe p;
    ASSERT_TRUE(p.wait_for("WINDOW"));
    EXPECT_TRUE(fs::exists(home.workdir() / "quillet rss.pid"));
    EXPECT_FALSE(fs::exists(pidfile()));
    stop();
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST_F(Startup, StoredFeedsLoadAndBadOnesAreSkipped) {
    const fs::path save = home.documents() / "rss data";
    write_file(save / "one" / "url.dat", R"({"0":"http://one/feed","title":"one","show_as":"One","type":"rss"})");
    write_file(save / "two" / "url.dat", R"(["http://two/feed", 0, 0, 3600])");
    write_file(save / "broken" / "url.dat", "{");
    write_file(save / "nofile" / "other.txt", "x");
    Probe p;
    ASSERT_TRUE(p.wait_for("WINDOW"));
    EXPECT_EQ(p.lines().back(), "WINDOW 2 feeds");
    EXPECT_EQ(read_file(save / "broken" / "url.dat"), "{");
    stop();
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST_F(Startup, ALoginWrittenIntoAnAddressMovesIntoTheProtectedLogin) {
    const fs::path save = home.documents() / "rss data";
    write_file(save / "private" / "url.dat",
               R"({"0":"http://bob:p%40ss@feeds.example.org/feed","title":"private","show_as":"Private","type":"rss"})");
    auto settings = settings_to_json(user_settings{});
    settings[3] = save.string();
    settings[11] = ordered_json::array({ordered_json::array({"Private: Ep", "http://bob:p%40ss@feeds.example.org/feed"})});
    write_file(home.documents() / "Quillet RSS Settings.dat", settings.dump());
    Probe p;
    ASSERT_TRUE(p.wait_for("WINDOW"));
    stop();
    EXPECT_EQ(p.wait_exit(), 0);
    const std::string record = read_file(save / "private" / "url.dat");
    EXPECT_EQ(record.find("p%40ss"), std::string::npos) << record;
    EXPECT_EQ(record.find("p@ss"), std::string::npos) << record;
    const auto stored = ordered_json::parse(record);
    EXPECT_EQ(stored["0"], "http://feeds.example.org/feed");
    EXPECT_EQ(stored["login"][0], "bob");
    EXPECT_EQ(read_password(stored["login"][1].get<std::string>()), "p@ss");
    const std::string settings_text = read_file(home.documents() / "Quillet RSS Settings.dat");
    EXPECT_EQ(settings_text.find("bob"), std::string::npos) << settings_text;
}

TEST_F(Startup, AnUnreadableSettingsFileWarnsAndGoesOn) {
    write_file(home.documents() / "Quillet RSS Settings.dat", "garbage");
    Probe p;
    ASSERT_TRUE(p.wait_for("WINDOW"));
    EXPECT_TRUE(p.said(
              "WARN Warning|I encountered an error while loading settings. I can still proceed, but your settings may "
              "need to be resaved by you."));
    stop();
    EXPECT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(read_file(home.documents() / "Quillet RSS Settings.dat"), "garbage");
    // A copy stays beside it for whatever the next save writes there, and the box says where.
    std::optional<fs::path> copy;
    for (const auto& entry : fs::directory_iterator(home.documents()))
        if (entry.path().filename().string().rfind("Quillet RSS Settings.dat (unreadable, ", 0) == 0) copy = entry.path();
    ASSERT_TRUE(copy);
    EXPECT_EQ(read_file(*copy), "garbage");
    EXPECT_TRUE(p.said("The file that could not be read was kept as " + copy->string() + "."));
}

// An entry that cannot be used would be lost to the next save: the file is copied
// beside itself first, as an unreadable one is.
TEST_F(Startup, ASettingsFileWithAnUnusableEntryIsCopiedBeforeAnythingIsWritten) {
    auto list = settings_to_json(user_settings{});
    list[2] = "abc";
    write_file(home.documents() / "Quillet RSS Settings.dat", list.dump());
    Probe p;
    ASSERT_TRUE(p.wait_for("WINDOW"));
    stop();
    EXPECT_EQ(p.wait_exit(), 0);
    std::optional<fs::path> copy;
    for (const auto& entry : fs::directory_iterator(home.documents()))
        if (entry.path().filename().string().rfind("Quillet RSS Settings.dat (unreadable, ", 0) == 0) copy = entry.path();
    ASSERT_TRUE(copy);
    EXPECT_EQ(read_file(*copy), list.dump());
}

// Start-up removes what killed saves of feeds and builder projects and killed exports left
// in the save path, and nothing else: not the user's empty folders where the save path is a
// home folder.
TEST_F(Startup, TheTemporariesOfKilledSavesAndExportsAreRemoved) {
    const fs::path save = home.documents() / "rss data";
    fs::create_directories(save);
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead);
    const std::vector<std::pair<std::string, bool>> files = {
        {"My show.qrss.tmp" + gone + "-3", false},
        {"x.qrss.tmp" + gone + "-140234", false},
        {".qrss.tmp" + gone + "-3", true},  // no project name
        {"My show.qrss", true},
        {"My show.qrss.tmp" + gone, true},  // not the form
        {"notes.txt.tmp" + gone + "-3", true},
        {"My show.xml.tmp" + gone + "-140234", false},
        {"Feeds from Quillet rSS.opml.tmp" + gone + "-7", false},
        {"Feeds from Quillet rSS.txt.tmp" + gone + "-7", false},
        {".xml.tmp" + gone + "-3", true},                            // no project name
        {"My show.xml.tmp" + gone + "-3.bak", true},                 // not the form
        {"My show.xml.tmp-" + gone + "-3", true},
        {"Feeds from Quillet rSS.opml.tmp", true},
        {"My Feeds from Quillet rSS.opml.tmp" + gone + "-7", true},  // not an export's name
        {"Feeds from Quillet rSS.csv.tmp" + gone + "-7", true},
    };
    for (const auto& [name, kept] : files) write_file(save / name, "x");
    const std::vector<std::pair<std::string, bool>> folders = {
        {"Public", true}, {"Templates", true}, {"Videos", true}, {"Podcasts", true}, {"New feed~tmp" + gone + "-3", false},
    };
    for (const auto& [name, kept] : folders) fs::create_directories(save / name);
    fs::create_directories(save / "Podcasts" / "downloads");
    // The instance files are written whole too, in their own folder.
    const std::vector<std::pair<fs::path, bool>> instance_files = {
        {pidfile().string() + ".tmp" + gone + "-1", false},
        {checkfile().string() + ".tmp" + gone + "-1", false},
        {pidfile().string() + ".old", true},
    };
    fs::create_directories(pidfile().parent_path());
    for (const auto& [file, kept] : instance_files) write_file(file, "1");
    // A run with the same pid as this one (every run in a pid namespace gets the same small
    // pid) was killed while writing: nothing of this run has begun writing at start-up.
    write_file(save / "F" / "url.dat", R"({"0":"http://127.0.0.1:9/f","title":"F"})");
    std::vector<fs::path> left_with_our_pid;
    Probe p("yes", {}, [&](pid_t probe) {
        const std::string own = std::to_string(probe);
        left_with_our_pid = {save / ("My show.qrss.tmp" + own + "-3"), save / "F" / ("feed.dat.tmp" + own + "-5"),
                             home.documents() / ("Quillet RSS Settings.dat.tmp" + own + "-2"),
                             pidfile().string() + ".tmp" + own + "-1", save / ("G~tmp" + own + "-4") / "url.dat"};
        for (const auto& file : left_with_our_pid) write_file(file, "1");
    });
    ASSERT_TRUE(p.wait_for("WINDOW"));
    stop();
    EXPECT_EQ(p.wait_exit(), 0);
    for (const auto& [name, kept] : files) EXPECT_EQ(fs::exists(save / name), kept) << name;
    for (const auto& [file, kept] : instance_files) EXPECT_EQ(fs::exists(file), kept) << file;
    for (const auto& [name, kept] : folders) EXPECT_EQ(fs::exists(save / name), kept) << name;
    for (const auto& file : left_with_our_pid) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(save / ("G~tmp" + std::to_string(p.pid()) + "-4")));
}

TEST_F(Startup, AnEmptyOrBlankSavePathIsTheDefaultOne) {
    write_file(home.documents() / "rss data" / "Kept" / "url.dat", R"({"0":"http://127.0.0.1:9/kept","title":"Kept"})");
    for (const char* save_path : {"", "   ", " \t "}) {
        SCOPED_TRACE("\"" + std::string(save_path) + "\"");
        auto list = settings_to_json(user_settings{});
        list[3] = save_path;
        write_file(home.documents() / "Quillet RSS Settings.dat", list.dump());
        Probe p;
        ASSERT_TRUE(p.wait_for("WINDOW"));
        EXPECT_TRUE(p.said("WINDOW 1 feeds")) << "the default store's feed is loaded";
        stop();
        EXPECT_EQ(p.wait_exit(), 0);
        for (const auto& l : p.lines()) EXPECT_EQ(l.rfind("WARN", 0), std::string::npos) << l;
        fs::remove(home.workdir() / "stop");
        // A blank name would be made as a folder in the working directory.
        for (const auto& entry : fs::directory_iterator(home.workdir()))
            EXPECT_FALSE(text::trim_blanks(entry.path().filename().string()).empty()) << "a folder of blanks was made";
    }
}

TEST_F(Startup, ASavePathThatCannotBeMadeWarns) {
    write_file(home.home() / "blocker", "a file where a folder should be");
    auto list = settings_to_json(user_settings{});
    list[3] = (home.home() / "blocker" / "rss").string();
    write_file(home.documents() / "Quillet RSS Settings.dat", list.dump());
    Probe p;
    ASSERT_TRUE(p.wait_for("WINDOW"));
    EXPECT_TRUE(p.said("WARN Warning|The path " + list[3].get<std::string>() +
                       " could not be created. Your data will not be saved. Please open up the settings of the "
                       "program by pressing alt and change your save path."));
    stop();
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::testing
