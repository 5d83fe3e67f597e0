// The facts of one run of the program: found at start, not settings of the user.
#pragma once

#include "core/settings/settings.h"

#include <filesystem>
#include <string>

namespace quillet {

struct run_facts {
    std::string version = kVersion;
    bool portable = false;
    std::filesystem::path settings_file;
    // The settings file could be neither read nor kept aside: saving would destroy it.
    bool settings_file_kept_unread = false;
    std::filesystem::path log_file;
    std::filesystem::path pid_file;
    std::filesystem::path check_file;
};

}  // namespace quillet
