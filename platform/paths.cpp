/*
 * Finds the user's folders and the program's data files from environment variables, the password
 * database, user-dirs.dirs and /proc/self/exe. The folder functions take a configured absolute
 * path where there is one, else a name under home_dir(), and create the folder before returning
 * it. Nothing is cached, so each call looks again. The data file search creates nothing and
 * returns the first regular file among its candidate folders.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quillet::platform {
namespace {

// An environment variable holding an absolute path; relative values are ignored, as XDG says.
std::optional<fs::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || *v != '/') return std::nullopt;
    return fs::path(v);
}

fs::path created(const fs::path& dir) {
    // This overload throws filesystem_error on failure; a folder that already exists is no error.
    fs::create_directories(dir);
    return dir;
}

// The value of key in user-dirs.dirs: "$HOME/rest" or "/absolute", with backslash escapes.
std::optional<fs::path> parse_user_dir(const std::string& line, std::string_view key) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return std::nullopt;
    i = line.find_first_not_of(" \t", i + key.size());
    // This also rejects longer names that begin with key: in "XDG_DOCUMENTS_DIR_X=" the next
    // character is "_", not "=".
    if (i == std::string::npos || line[i] != '=') return std::nullopt;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line[i] != '"') return std::nullopt;
    ++i;
    bool from_home = line.compare(i, 5, "$HOME") == 0;
    if (from_home) {
        i += 5;
        // "$HOME" must be a whole word: "$HOMEX/a" is refused, "$HOME" alone is accepted.
        if (i < line.size() && line[i] != '/' && line[i] != '"') return std::nullopt;
    } else if (i >= line.size() || line[i] != '/') {
        return std::nullopt;
    }
    std::string value;
    for (; i < line.size() && line[i] != '"'; ++i) {
        // Steps over the backslash, so an escaped quote joins the value instead of ending it.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    if (i >= line.size()) return std::nullopt;  // no closing quote
    if (!from_home) return fs::path(value);
    while (!value.empty() && value.front() == '/') value.erase(0, 1);
    // The leading slashes had to go, since home_dir() / "/Docs" would give "/Docs". An empty rest,
    // as in "$HOME/", is the home folder itself.
    return value.empty() ? home_dir() : home_dir() / value;
}

std::optional<fs::path> user_dir(std::string_view key) {
    fs::path base = absolute_env("XDG_CONFIG_HOME").value_or(home_dir() / ".config");
    std::ifstream in(base / "user-dirs.dirs");
    std::string line;
    std::optional<fs::path> found;
    while (std::getline(in, line))
        if (auto p = parse_user_dir(line, key)) found = p;  // the last line wins, as in a shell
    return found;
}

fs::path exe_dir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool is_bare_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

fs::path home_dir() {
    if (auto home = absolute_env("HOME")) return *home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // A missing entry gives 0 with a null found, so both are tested. pw_dir points into buf and
    // must be copied before buf is destroyed.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return fs::path(found->pw_dir);
    return fs::path("/");
}

fs::path documents_dir() { return created(user_dir("XDG_DOCUMENTS_DIR").value_or(home_dir() / "Documents")); }

fs::path downloads_dir() { return created(user_dir("XDG_DOWNLOAD_DIR").value_or(home_dir() / "Downloads")); }

fs::path config_dir() {
    return created(absolute_env("XDG_CONFIG_HOME").value_or(home_dir() / ".config") / "quillet-rss");
}

std::optional<fs::path> find_data_file(std::string_view name) {
    if (!is_bare_name(name)) return std::nullopt;
    std::vector<fs::path> dirs;
    std::error_code cwd_error;
    if (fs::path cwd = fs::current_path(cwd_error); !cwd_error) dirs.push_back(cwd);
    if (auto d = absolute_env("QUILLET_DATA_DIR")) dirs.push_back(*d);
    if (fs::path exe = exe_dir(); !exe.empty()) {
        dirs.push_back(exe / "data");
        dirs.push_back(exe / ".." / "share" / "quillet-rss");
    }
    for (const auto& dir : dirs) {
        std::error_code ec;
        fs::path candidate = dir / name;
        // With ec, a missing or unreadable folder just moves the search on.
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

}  // namespace quillet::platform
