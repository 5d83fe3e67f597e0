#include "platform/process.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet::platform {
namespace {

// The kernel keeps only this many characters of a process name in comm.
constexpr std::size_t comm_length = 15;

std::optional<std::string> exe_basename(const fs::path& proc_entry) {
    std::error_code ec;
    std::string target = fs::read_symlink(proc_entry / "exe", ec).filename().string();
    if (ec || target.empty()) return std::nullopt;
    // A program replaced on disk while it runs (an update) still counts as itself.
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
    return target;
}

std::optional<std::string> comm_name(const fs::path& proc_entry) {
    std::ifstream in(proc_entry / "comm");
    std::string name;
    if (!std::getline(in, name) || name.empty()) return std::nullopt;
    return name;
}

std::optional<int> parse_pid(const std::string& s) {
    int pid = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), pid);
    if (ec != std::errc() || end != s.data() + s.size() || pid <= 0) return std::nullopt;
    return pid;
}

fs::path proc_entry(int pid) { return fs::path("/proc") / std::to_string(pid); }

}  // namespace

std::vector<process_info> processes() {
    std::vector<process_info> out;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        auto pid = parse_pid(it->path().filename().string());
        if (!pid) continue;
        auto name = exe_basename(it->path());
        if (!name) name = comm_name(it->path());
        if (name) out.push_back({*pid, *name});
    }
    return out;
}

int own_pid() { return static_cast<int>(getpid()); }

bool process_alive(int pid) {
    // kill() with 0 or a negative id addresses whole groups, never one process.
    if (pid <= 0) return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

std::string own_exe_name() { return exe_basename("/proc/self").value_or(std::string()); }

bool is_our_program(int pid) {
    if (!process_alive(pid)) return false;
    const std::string ours = own_exe_name();
    if (ours.empty()) return false;
    const fs::path entry = proc_entry(pid);
    if (auto name = exe_basename(entry)) return *name == ours;
    auto comm = comm_name(entry);
    return comm && *comm == ours.substr(0, comm_length);
}

}  // namespace quillet::platform
