/*
 * Reads process facts from /proc and compares them with this process's own. A name comes from the
 * exe link, or from comm when that link cannot be read. Each answer is a snapshot, as a process
 * may end between two reads; the helpers then return nothing and the callers leave that process
 * out. The working directory and configuration folder are looked up only for processes whose /proc
 * entry belongs to the current user.
 */
#include "platform/process.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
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
    // For example "app (deleted)", 13 characters, loses 10 and becomes "app".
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
    // The whole string must be a number: "12a" stops before the end, "self" does not parse, and a
    // value too big for int sets ec.
    if (ec != std::errc() || end != s.data() + s.size() || pid <= 0) return std::nullopt;
    return pid;
}

fs::path proc_entry(int pid) { return fs::path("/proc") / std::to_string(pid); }

std::optional<unsigned> owner_of(const fs::path& entry) {
    struct stat st {};
    if (::stat(entry.c_str(), &st) != 0) return std::nullopt;
    return static_cast<unsigned>(st.st_uid);
}

// NAME=value of a process's environment, as it was started.
std::optional<std::string> environment_value(int pid, std::string_view name) {
    // Entries in environ end with a NUL, so a value may hold line breaks.
    std::ifstream in(proc_entry(pid) / "environ", std::ios::binary);
    if (!in) return std::nullopt;
    std::string entry;
    while (std::getline(in, entry, '\0'))
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::nullopt;
}

}  // namespace

std::vector<process_info> processes() {
    std::vector<process_info> out;
    std::error_code ec;
    // An error makes increment() stop the loop; the entries gathered so far are returned.
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        auto pid = parse_pid(it->path().filename().string());
        if (!pid) continue;
        auto name = exe_basename(it->path());
        if (!name) name = comm_name(it->path());
        const auto uid = owner_of(it->path());
        if (name && uid) out.push_back({*pid, *name, *uid});
    }
    return out;
}

int own_pid() { return static_cast<int>(getpid()); }

unsigned own_uid() { return static_cast<unsigned>(getuid()); }

bool process_alive(int pid) {
    // kill() with 0 or a negative id addresses whole groups, never one process.
    if (pid <= 0) return false;
    // Signal 0 sends nothing and only tests the target. EPERM means that the process exists but
    // may not be signalled by us.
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
    // Our name is cut to the length comm can hold, so a name of 20 characters is compared by its
    // first 15.
    return comm && *comm == ours.substr(0, comm_length);
}

std::optional<fs::path> working_directory_of(int pid) {
    // An empty optional never equals a value, so a process that has gone is refused here too.
    if (owner_of(proc_entry(pid)) != own_uid()) return std::nullopt;
    std::error_code ec;
    const fs::path cwd = fs::read_symlink(proc_entry(pid) / "cwd", ec);
    if (ec) return std::nullopt;
    return cwd;
}

std::optional<fs::path> config_dir_of(int pid) {
    if (owner_of(proc_entry(pid)) != own_uid()) return std::nullopt;
    // A relative value fails this test and falls through to HOME, and the folder is only named,
    // not created.
    if (const auto xdg = environment_value(pid, "XDG_CONFIG_HOME"); xdg && xdg->rfind('/', 0) == 0)
        return fs::path(*xdg) / "quillet-rss";
    if (const auto home = environment_value(pid, "HOME"); home && !home->empty())
        return fs::path(*home) / ".config" / "quillet-rss";
    return std::nullopt;
}

}  // namespace quillet::platform
