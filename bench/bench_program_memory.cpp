// The whole program's memory after start-up, window and all: the real program on the X
// display this runs on (run under xvfb-run) and a session bus of its own, started once
// with no feeds (the bare window)
// and once with the 1,000 cached feeds of the corpus. It is measured when the
// background load of cached feeds has ended and its resident size has settled. No
// feed is due for a check and every outside service points at a closed loopback port,
// so the program touches no network. The time is from the launch to the end of the load.
#include "checked_corpus.h"
#include "core/settings/settings_file.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "core/store/feed_store.h"
#include "temp_home.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace quillet;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using steady = std::chrono::steady_clock;

// Linux keeps 15 bytes of a thread's name; the loader is "Quillet rSS loader".
constexpr const char* kLoaderThread = "Quillet rSS loa";

struct measure_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds step = 5ms) {
    const auto end = steady::now() + limit;
    while (!done()) {
        if (steady::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

using environment_changes = std::map<std::string, std::optional<std::string>>;

// This process's environment with `changes` applied (nothing: the variable is removed).
std::vector<std::string> environment_with(const environment_changes& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!changes.count(entry.substr(0, entry.find('=')))) out.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

// A child in a process group of its own that dies with this thread; ending it ends its
// whole group, so nothing it started is left behind.
class child_group {
public:
    // `quiet` sends its output to /dev/null.
    child_group(std::vector<std::string> argv, std::vector<std::string> env, bool quiet = false) {
        std::vector<char*> args, vars;
        for (auto& a : argv) args.push_back(a.data());
        for (auto& v : env) vars.push_back(v.data());
        args.push_back(nullptr);
        vars.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw measure_error("cannot start " + argv.front());
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            if (quiet) {
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execvpe(args[0], args.data(), vars.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);  // either side may run first
    }
    ~child_group() { end(); }
    child_group(const child_group&) = delete;
    child_group& operator=(const child_group&) = delete;

    pid_t pid() const { return pid_; }

    // Its exit status once it has ended within `limit`.
    std::optional<int> exit_status_within(std::chrono::milliseconds limit) {
        if (!status_) wait_until([&] { return reap(WNOHANG); }, limit, 20ms);
        return status_;
    }

    // Asks the group to end, then makes sure it has.
    void end() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        wait_until([&] { return group_gone(); }, 5s, 20ms);
        ::kill(-pid_, SIGKILL);
        wait_until([&] { return group_gone(); }, 5s, 20ms);
        if (!status_) reap(0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;

    // Its members that linger are reaped by their new parent.
    bool group_gone() {
        if (!status_) reap(WNOHANG);
        return status_ && ::kill(-pid_, 0) != 0;
    }

    bool reap(int options) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, options);
        if (done != pid_) return done < 0;  // already reaped elsewhere counts as ended
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
};

// A loopback port that refuses every connection for as long as this lives: bound, never listening.
class closed_port {
public:
    closed_port() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw measure_error("no loopback port");
        base_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~closed_port() { ::close(fd_); }
    closed_port(const closed_port&) = delete;
    closed_port& operator=(const closed_port&) = delete;
    const std::string& base() const { return base_; }

private:
    int fd_;
    std::string base_;
};

std::optional<std::string> read_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    return line;
}

// A field of /proc/<pid>/status in MiB.
double status_mib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
    throw measure_error("the program has ended");
}

bool has_thread(pid_t pid, const std::string& name) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        if (read_line(task.path() / "comm") == name) return true;
    return false;
}

// The process that `parent` started from `program`.
std::optional<pid_t> child_running(pid_t parent, const fs::path& program) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto stat = read_line(entry.path() / "stat");
        if (!stat || stat->rfind(')') == std::string::npos) continue;
        std::istringstream rest(stat->substr(stat->rfind(')') + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        std::error_code unreadable;
        if (ppid == parent && fs::read_symlink(entry.path() / "exe", unreadable) == program) return std::stoi(name);
    }
    return std::nullopt;
}

// The settings filed, and every stored feed's next check a year away.
void file_settings_and_postpone_checks(const testing::TempHome& home) {
    app_state app;
    bench::use_save_path(app, home);
    app.run.settings_file = choose_settings_file(false);
    save_settings(app.settings, app.run);
    const double next_year = epoch_seconds() + 365.0 * 24 * 3600;
    for (auto& record : load_feed_folders(app.save_path())) {
        record.next_check_due = next_year;
        const std::string key = record.key;
        app.feeds.put(std::move(record));
        save_feed(app.store, key);
    }
}

struct program_memory {
    double rss_mib = 0;
    double peak_mib = 0;
    double anon_mib = 0;
    double load_seconds = 0;
    bool closed_by_its_own_command = false;
};

// The real program under dbus-run-session, reading the home of this process's environment.
class running_program {
public:
    running_program(const testing::TempHome& home, const closed_port& nowhere) {
        const fs::path runtime = home.home() / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        environment_changes changes{{"GDK_BACKEND", "x11"},
                                    {"WAYLAND_DISPLAY", std::nullopt},
                                    {"XDG_SESSION_TYPE", std::nullopt},
                                    {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                    {"AT_SPI_BUS_ADDRESS", std::nullopt},
                                    {"XDG_RUNTIME_DIR", runtime.string()},
                                    {"QUILLET_AUDIO_NULL", "1"},
                                    {"QUILLET_DATA_DIR", std::nullopt},
                                    // A build without the maker's site asks none; one with it asks nobody.
                                    {"QUILLET_MAKER_BASE", std::string(QUILLET_BUILD_MAKER_BASE).empty()
                                                               ? std::nullopt
                                                               : std::optional<std::string>(nowhere.base())}};
        for (const char* service : {"QUILLET_SEARCH_BASE", "QUILLET_CHARTS_BASE", "QUILLET_DIRECTORY_BASE",
                                    "QUILLET_LOOKUP_BASE", "QUILLET_PODCAST_PAGES_BASE", "QUILLET_VIDEO_SITE_BASE"})
            changes[service] = nowhere.base();
        env_ = environment_with(changes);
        started_ = steady::now();
        session_ = std::make_unique<child_group>(std::vector<std::string>{"dbus-run-session", "--", QUILLET_PROGRAM}, env_,
                                                 true);
        const fs::path program = fs::canonical(QUILLET_PROGRAM);
        if (!wait_until([&] { return (pid_ = child_running(session_->pid(), program).value_or(0)) > 0; }, 30s))
            throw measure_error("the program did not start");
    }

    // Waits for the window, and with feeds for the loader to come and go; then for the
    // resident size to hold still over three heartbeats, the first of which takes the
    // loader's end (and plays its cue).
    program_memory measure(bool with_feeds) {
        program_memory m;
        if (with_feeds) {
            if (!wait_until([&] { return has_thread(pid_, kLoaderThread); }, 60s))
                throw measure_error("the cached-feed loader never started");
            if (!wait_until([&] { return !has_thread(pid_, kLoaderThread); }, 5min))
                throw measure_error("the cached-feed loader did not finish");
        }
        if (!wait_until([&] { return xdotool(find_window()); }, 60s, 100ms))
            throw measure_error("the window never showed");
        m.load_seconds = std::chrono::duration<double>(steady::now() - started_).count();
        settle();
        m.rss_mib = status_mib(pid_, "VmRSS:");
        m.peak_mib = status_mib(pid_, "VmHWM:");
        m.anon_mib = status_mib(pid_, "RssAnon:");
        m.closed_by_its_own_command = close();
        return m;
    }

private:
    std::vector<std::string> env_;
    steady::time_point started_;
    std::unique_ptr<child_group> session_;
    pid_t pid_ = 0;

    std::vector<std::string> find_window() const {
        return {"search", "--all", "--onlyvisible", "--pid", std::to_string(pid_), "--name", "^Quillet RSS"};
    }

    bool xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        child_group run(std::move(args), env_, true);
        return run.exit_status_within(10s) == 0;
    }

    void settle() {
        double last = status_mib(pid_, "VmRSS:");
        int still = 0;
        wait_until(
            [&] {
                const double now = status_mib(pid_, "VmRSS:");
                still = std::fabs(now - last) < 0.25 ? still + 1 : 0;
                last = now;
                return still >= 30;
            },
            30s, 100ms);
    }

    // Alt+Q, the program's own exit; true when it ended by it.
    bool close() {
        auto press = find_window();
        press.insert(press.end(), {"windowfocus", "--sync", "key", "--clearmodifiers", "alt+q"});
        const bool pressed = xdotool(std::move(press));
        const bool ended = pressed && session_->exit_status_within(20s) == 0;
        session_.reset();
        return ended;
    }
};

program_memory measure_program(const testing::TempHome& home, bool with_feeds) {
    if (!std::getenv("DISPLAY")) throw measure_error("no X display; run under xvfb-run");
    file_settings_and_postpone_checks(home);
    const closed_port nowhere;
    running_program program(home, nowhere);
    return program.measure(with_feeds);
}

void report(benchmark::State& state, const testing::TempHome& home, bool with_feeds) {
    for (auto _ : state) {
        try {
            const program_memory m = measure_program(home, with_feeds);
            state.SetIterationTime(m.load_seconds);
            state.counters["rss_after_startup_MiB"] = m.rss_mib;
            state.counters["peak_rss_MiB"] = m.peak_mib;
            state.counters["anon_rss_MiB"] = m.anon_mib;
            if (!m.closed_by_its_own_command) state.SetLabel("did not close by Alt+Q; ended by signal");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
}

void BM_ProgramBareWindow(benchmark::State& state) {
    testing::TempHome home;
    report(state, home, false);
}
BENCHMARK(BM_ProgramBareWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_ProgramWith1000CachedFeeds(benchmark::State& state) {
    const auto* c = bench::corpus();
    if (!c) return state.SkipWithError("../shared/bench is not present");
    testing::TempHome home;
    bench::store_checked_corpus(home, *c);
    report(state, home, true);
}
BENCHMARK(BM_ProgramWith1000CachedFeeds)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
