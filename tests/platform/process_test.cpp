#include "platform/process.h"

#include "temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <climits>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillet::platform;

extern char** environ;

namespace {

// A child process that sleeps until it is killed.
class SleepingChild {
public:
    explicit SleepingChild(const fs::path& program) {
        std::string path = program.string(), arg = "60";
        char* argv[] = {path.data(), arg.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    }
    ~SleepingChild() { stop(); }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    int pid() const { return pid_; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

bool listed(int pid, const std::string& name) {
    auto all = processes();
    return std::any_of(all.begin(), all.end(), [&](const process_info& p) { return p.pid == pid && p.exe_name == name; });
}

}  // namespace

TEST(Processes, OwnProcess) {
    EXPECT_EQ(own_pid(), getpid());
    EXPECT_EQ(own_exe_name(), "platform_tests");
    EXPECT_TRUE(listed(own_pid(), own_exe_name()));
    EXPECT_TRUE(process_alive(own_pid()));
    EXPECT_TRUE(is_our_program(own_pid()));
}

TEST(Processes, AProcessesFoldersComeFromItsOwnEnvironment) {
    quillet::testing::TempHome home;
    const struct {
        const char* what;
        const char* home_value;
        const char* xdg_value;  // nullptr: unset
        std::optional<fs::path> config;
    } cases[] = {
        {"XDG_CONFIG_HOME wins", "/h1", "/x1", fs::path("/x1/quillet-rss")},
        {"a relative XDG_CONFIG_HOME counts for nothing", "/h2", "rel", fs::path("/h2/.config/quillet-rss")},
        {"HOME alone", "/h3", nullptr, fs::path("/h3/.config/quillet-rss")},
    };
    for (const auto& c : cases) {
        setenv("HOME", c.home_value, 1);
        if (c.xdg_value) setenv("XDG_CONFIG_HOME", c.xdg_value, 1);
        else unsetenv("XDG_CONFIG_HOME");
        SleepingChild child("/bin/sleep");
        ASSERT_GT(child.pid(), 0);
        // The spawn may return before the child has become sleep with its own environment,
        // which the kernel shows only once the new program's stack is set up.
        std::optional<fs::path> config;
        for (int i = 0; i < 200 && !config; ++i) {
            if (listed(child.pid(), "sleep")) config = config_dir_of(child.pid());
            if (!config) usleep(10000);
        }
        EXPECT_EQ(config, c.config) << c.what;
        EXPECT_EQ(working_directory_of(child.pid()), fs::current_path()) << c.what;
    }
    EXPECT_FALSE(config_dir_of(INT_MAX));
}

TEST(Processes, OtherProgramIsAliveButNotOurs) {
    SleepingChild child("/bin/sleep");
    ASSERT_GT(child.pid(), 0);
    EXPECT_TRUE(process_alive(child.pid()));
    EXPECT_FALSE(is_our_program(child.pid()));
    EXPECT_TRUE(listed(child.pid(), "sleep"));
    const int pid = child.pid();
    child.stop();
    EXPECT_FALSE(process_alive(pid));
    EXPECT_FALSE(is_our_program(pid));
}

TEST(Processes, CopyOfOurExecutableIsOursEvenAfterItsFileIsReplaced) {
    quillet::testing::TempHome home;
    const fs::path copy = home.home() / own_exe_name();  // /bin/sleep under our name
    fs::copy_file("/bin/sleep", copy);
    SleepingChild child(copy);
    ASSERT_GT(child.pid(), 0);
    EXPECT_TRUE(is_our_program(child.pid()));
    fs::remove(copy);  // as when an update replaces the program while it runs
    EXPECT_TRUE(is_our_program(child.pid()));
    EXPECT_TRUE(listed(child.pid(), own_exe_name()));
}

TEST(Processes, NoProcessBehindTheseIds) {
    // 0 and negative ids would address process groups through kill().
    for (int pid : {0, -1, -getpgrp(), INT_MAX}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(process_alive(pid));
        EXPECT_FALSE(is_our_program(pid));
    }
}

TEST(Processes, ProcessOfAnotherUserCountsAsAlive) {
    struct stat st {};
    ASSERT_EQ(stat("/proc/1", &st), 0);
    if (getuid() == 0 || st.st_uid == getuid()) GTEST_SKIP() << "process 1 may be signalled by this user";
    EXPECT_TRUE(process_alive(1));
}
