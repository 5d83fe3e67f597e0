// The running processes, for the single-instance check.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillet::platform {

struct process_info {
    int pid;
    std::string exe_name;  // base name of the executable
    unsigned uid;          // the user it runs for
};

// Every process whose /proc entry can be read.
std::vector<process_info> processes();

int own_pid();
unsigned own_uid();

// True while pid names a process, also one of another user.
bool process_alive(int pid);

std::string own_exe_name();

// True when pid is a live process running an executable of our name.
bool is_our_program(int pid);

// The working directory of a process of the current user; nothing for others.
std::optional<std::filesystem::path> working_directory_of(int pid);
// The configuration folder a process of the current user would use (its
// XDG_CONFIG_HOME, else its HOME's .config, joined with "quillet-rss"); nothing when
// its environment cannot be read.
std::optional<std::filesystem::path> config_dir_of(int pid);

}  // namespace quillet::platform
