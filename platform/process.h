// The running processes, for the single-instance check.
#pragma once

#include <string>
#include <vector>

namespace quillet::platform {

struct process_info {
    int pid;
    std::string exe_name;  // base name of the executable
};

// Every process whose /proc entry can be read.
std::vector<process_info> processes();

int own_pid();

// True while pid names a process, also one of another user.
bool process_alive(int pid);

std::string own_exe_name();

// True when pid is a live process running an executable of our name.
bool is_our_program(int pid);

}  // namespace quillet::platform
