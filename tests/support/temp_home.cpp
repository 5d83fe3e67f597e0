/*
 * Gives a test a throwaway home: the constructor makes the folders, points HOME and the XDG
 * variables into them and moves to the work directory; the destructor moves back, restores the
 * environment and deletes the tree. Environment and working directory belong to the whole process,
 * so two such homes may be nested but not overlap in another order.
 */
#include "temp_home.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet::testing {

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

TempHome::TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "quillet-home-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    home_ = tmpl;
    for (auto p : {documents(), downloads(), config(), workdir()}) fs::create_directories(p);
    fs::create_directories(config());
    std::ofstream(config() / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                                 << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    set_env("HOME", home_.string());
    set_env("XDG_CONFIG_HOME", config().string());
    set_env("XDG_DATA_HOME", (home_ / ".local/share").string());
    set_env("XDG_CACHE_HOME", (home_ / ".cache").string());
    old_cwd_ = fs::current_path();
    fs::current_path(workdir());
}

TempHome::~TempHome() {
    std::error_code ec;
    // The process leaves the tree before it is removed. The error codes keep a failed step from
    // throwing out of the destructor.
    fs::current_path(old_cwd_, ec);
    for (auto& [name, value] : saved_env_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    fs::remove_all(home_, ec);
}

void TempHome::set_env(const std::string& name, const std::string& value) {
    // Only the first old value is saved, so a name set twice still gets back what it had before;
    // nullopt marks one that was unset.
    if (!saved_env_.count(name)) {
        const char* old = std::getenv(name.c_str());
        saved_env_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace quillet::testing
