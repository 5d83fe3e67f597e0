#include "platform/paths.h"

#include "scoped_env.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using quillet::testing::ScopedEnv;
using quillet::testing::TempHome;
using namespace quillet::platform;

namespace {

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(UserFolders, DocumentsAndDownloadsFollowUserDirsFile) {
    struct Case {
        const char* user_dirs;  // nullptr: no user-dirs.dirs at all
        const char* documents;  // relative to HOME; a leading '/' means "absolute under HOME"
        const char* downloads;
    };
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", "Docs", "Fetched"},
        {nullptr, "Documents", "Downloads"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", "Documents", "Downloads"},
        {"XDG_DOCUMENTS_DIR=\"relative/Docs\"\n", "Documents", "Downloads"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/Docs\"\n", "Documents", "Downloads"},
        {"XDG_DOCUMENTS_DIRS=\"$HOME/Wrong\"\n", "Documents", "Downloads"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Unclosed\n", "Documents", "Downloads"},
        {"  XDG_DOCUMENTS_DIR = \"$HOME/Spaced\"\n", "Spaced", "Downloads"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"\n", "Second", "Downloads"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Papers\\\"\"\n", "My \"Papers\"", "Downloads"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "Documents", ""},
        {"XDG_DOCUMENTS_DIR=\"/abs/Docs\"\n", "/abs/Docs", "Downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user_dirs ? c.user_dirs : "(no user-dirs.dirs)");
        TempHome home;
        fs::remove(home.config() / "user-dirs.dirs");
        fs::remove_all(home.documents());
        fs::remove_all(home.downloads());
        std::string text = c.user_dirs ? c.user_dirs : "";
        // Absolute entries point inside the temporary home, never at the real file system.
        if (auto at = text.find("\"/"); at != std::string::npos) text.insert(at + 1, home.home().string());
        if (c.user_dirs) write_file(home.config() / "user-dirs.dirs", text);

        auto expect_dir = [&](const fs::path& got, const std::string& want) {
            fs::path expected = want.empty()             ? home.home()
                                : want.starts_with('/') ? fs::path(home.home().string() + want)
                                                        : home.home() / want;
            EXPECT_EQ(got.lexically_normal(), expected.lexically_normal());
            EXPECT_TRUE(fs::is_directory(got));
        };
        expect_dir(documents_dir(), c.documents);
        expect_dir(downloads_dir(), c.downloads);
    }
}

TEST(UserFolders, ConfigFolderUnderXdgConfigHome) {
    struct Case {
        const char* xdg_config_home;  // relative to HOME; nullptr: unset
        const char* expected;
    };
    const Case cases[] = {
        {"cfg", "cfg/quillet-rss"},
        {nullptr, ".config/quillet-rss"},
        {"", ".config/quillet-rss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg_config_home ? c.xdg_config_home : "(unset)");
        TempHome home;
        std::optional<std::string> value;
        if (c.xdg_config_home)
            value = *c.xdg_config_home ? (home.home() / c.xdg_config_home).string() : std::string();
        ScopedEnv env("XDG_CONFIG_HOME", value);
        fs::path got = config_dir();
        EXPECT_EQ(got, home.home() / c.expected);
        EXPECT_TRUE(fs::is_directory(got));
    }
}

TEST(UserFolders, RelativeXdgConfigHomeIsIgnored) {
    TempHome home;
    ScopedEnv env("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(config_dir(), home.home() / ".config" / "quillet-rss");
    EXPECT_FALSE(fs::exists(home.workdir() / "relative"));
}

TEST(UserFolders, HomeComesFromEnvironment) {
    TempHome home;
    EXPECT_EQ(home_dir(), home.home());
}

class DataFiles : public ::testing::Test {
protected:
    TempHome home;
    fs::path env_dir = home.home() / "shipped";
    ScopedEnv env{"QUILLET_DATA_DIR", env_dir.string()};
    fs::path exe_data = fs::read_symlink("/proc/self/exe").parent_path() / "data";
    std::string exe_name = "quillet-lookup-" + std::to_string(getpid()) + ".dat";

    void TearDown() override {
        fs::remove(exe_data / exe_name);
        std::error_code ec;
        fs::remove(exe_data, ec);  // only when it is empty
    }
};

TEST_F(DataFiles, WorkingDirectoryThenEnvironmentThenBesideExecutable) {
    write_file(home.workdir() / "both.dat", "cwd");
    write_file(env_dir / "both.dat", "env");
    write_file(env_dir / "env-only.dat", "env");
    fs::create_directories(home.workdir() / "dir.dat");  // a folder does not count as the file
    write_file(env_dir / "dir.dat", "env");
    write_file(exe_data / exe_name, "exe");
    write_file(env_dir / exe_name, "env");

    EXPECT_EQ(find_data_file("both.dat"), home.workdir() / "both.dat");
    EXPECT_EQ(find_data_file("env-only.dat"), env_dir / "env-only.dat");
    EXPECT_EQ(find_data_file("dir.dat"), env_dir / "dir.dat");
    EXPECT_EQ(find_data_file(exe_name), env_dir / exe_name);
    fs::remove(env_dir / exe_name);
    EXPECT_EQ(find_data_file(exe_name), exe_data / exe_name);
    EXPECT_EQ(find_data_file("missing.dat"), std::nullopt);
}

TEST_F(DataFiles, OnlyBareNames) {
    write_file(home.home() / "outside.dat", "secret");
    write_file(env_dir / "sub" / "inner.dat", "x");
    fs::create_directories(home.workdir() / "sub");
    for (const char* name : {"", ".", "..", "../outside.dat", "sub/inner.dat", "/etc/passwd", "./outside.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_data_file(name), std::nullopt);
    }
    EXPECT_EQ(find_data_file(std::string_view("a\0b", 3)), std::nullopt);
}
