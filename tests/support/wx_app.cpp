#include "wx_app.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quillet::testing {
namespace {

using clock = std::chrono::steady_clock;

class test_app : public wxApp {
public:
    bool OnInit() override { return true; }  // no command line to parse
};

void pump_once() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop->Pending()) loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// Reads what a non-blocking pipe holds now; false at end of file.
bool drain(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

struct child_result {
    int status = -1;
    std::string out, err;
};

// The environment of this process with name=value set.
std::vector<std::string> environment_with(const std::string& name, const std::string& value) {
    std::vector<std::string> env{name + "=" + value};
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with(name + "=")) env.emplace_back(*e);
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts argv with its output and errors on two pipes; returns the pid and the reading ends.
pid_t spawn_captured(std::vector<std::string> argv, std::vector<std::string> env, int& out_fd, int& err_fd) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, c_strings(argv).data(), c_strings(env).data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd = out_pipe[0];
    err_fd = err_pipe[0];
    fcntl(out_fd, F_SETFL, O_NONBLOCK);
    fcntl(err_fd, F_SETFL, O_NONBLOCK);
    if (rc != 0) {
        close(out_fd);
        close(err_fd);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    return pid;
}

// Runs a program to its end while the window keeps answering events (and AT-SPI calls).
child_result run_pumping(const std::vector<std::string>& argv, std::vector<std::string> env,
                         std::chrono::seconds limit) {
    int out_fd = -1, err_fd = -1;
    const pid_t pid = spawn_captured(argv, std::move(env), out_fd, err_fd);
    child_result r;
    const auto deadline = clock::now() + limit;
    bool out_open = true, err_open = true, timed_out = false;
    while ((out_open || err_open) && !timed_out) {
        pump_once();
        if (out_open) out_open = drain(out_fd, r.out);
        if (err_open) err_open = drain(err_fd, r.err);
        timed_out = clock::now() > deadline;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (timed_out) kill(pid, SIGKILL);
    close(out_fd);
    close(err_fd);
    while (waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) throw std::runtime_error(argv[0] + " took too long: " + r.err);
    return r;
}

}  // namespace

bool start_wx_app() {
    static const bool started = [] {
        unsetenv("NO_AT_BRIDGE");  // screen readers must see the test windows
        wxApp::SetInstance(new test_app);
        static int argc = 1;
        static char name[] = "quillet-tests";
        static char* argv[] = {name, nullptr};
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return false;
        // Never destroyed: events are dispatched through it until the process ends.
        wxEventLoopBase::SetActive(new wxGUIEventLoop);
        return true;
    }();
    return started;
}

bool pump_until(const std::function<bool()>& done, int ms) {
    const auto deadline = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pump_once();
        if (done()) return true;
        if (clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pump_for(int ms) {
    pump_until([] { return false; }, ms);
}

std::string accessibility_events_during(const std::function<void()>& action, std::chrono::seconds listen) {
    int out_fd = -1, err_fd = -1;
    const pid_t pid = spawn_captured({"/usr/bin/python3", QUILLET_ATSPI_EVENTS, std::to_string(::getpid()),
                                      std::to_string(listen.count())},
                                     environment_with("PYENV_VERSION", "system"), out_fd, err_fd);
    std::string out, err;
    bool out_open = true, err_open = true, acted = false;
    const auto deadline = clock::now() + listen + std::chrono::seconds(30);
    while ((out_open || err_open) && clock::now() < deadline) {
        pump_once();
        if (out_open) out_open = drain(out_fd, out);
        if (err_open) err_open = drain(err_fd, err);
        if (!acted && out.find("READY\n") != std::string::npos) {
            acted = true;
            action();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (out_open || err_open) kill(pid, SIGKILL);
    close(out_fd);
    close(err_fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!acted) throw std::runtime_error("the AT-SPI listener never started: " + err);
    return out;
}

std::vector<std::string> run_atspi_script(const std::string& script, const std::vector<std::string>& args) {
    // Debian's python3, which has pyatspi, also where pyenv would pick another.
    std::vector<std::string> argv{"/usr/bin/python3", script};
    argv.insert(argv.end(), args.begin(), args.end());
    // Only a script that hangs meets this: each waits up to 90 seconds for what it reads
    // (PATIENCE_SECONDS in atspi_walk.py) and then needs the time to read it.
    auto r = run_pumping(argv, environment_with("PYENV_VERSION", "system"), std::chrono::seconds(180));
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)
        throw std::runtime_error("the AT-SPI script " + script + " failed: " + r.err);
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> unnamed_focusable_controls(const std::string& window_title) {
    return run_atspi_script(QUILLET_ATSPI_WALK, {window_title});
}

std::vector<std::string> readable_rows(const std::string& window_title, const std::string& list, int count) {
    return run_atspi_script(QUILLET_ATSPI_ROWS, {window_title, list, std::to_string(count)});
}

std::vector<std::string> accessibility_says(const std::string& what) {
    return run_atspi_script(QUILLET_ATSPI_SAID, {std::to_string(::getpid()), what});
}

std::vector<std::string> focused_control_heard(const std::string& window_title) {
    return run_atspi_script(QUILLET_ATSPI_FOCUSED, {window_title, std::to_string(getpid())});
}

bool press_keys_on_display(const std::string& keys) {
    std::string prog = "xdotool", cmd = "key", arg = keys;
    char* argv[] = {prog.data(), cmd.data(), arg.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quillet::testing
