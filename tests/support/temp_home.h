// A throw-away HOME with XDG folders, so tests never touch the real user's files.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quillet::testing {

// Writes a whole file, making its folders first.
void write_file(const std::filesystem::path& path, const std::string& content);

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path documents() const { return home_ / "Documents"; }
    std::filesystem::path downloads() const { return home_ / "Downloads"; }
    std::filesystem::path config() const { return home_ / ".config"; }
    // A working directory of its own, made current for the lifetime of the fixture.
    std::filesystem::path workdir() const { return home_ / "work"; }

private:
    std::filesystem::path home_;
    std::filesystem::path old_cwd_;
    std::map<std::string, std::optional<std::string>> saved_env_;
    void set_env(const std::string& name, const std::string& value);
};

}  // namespace quillet::testing
