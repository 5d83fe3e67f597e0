// The outside services the program talks to. Each has its real address as the default
// and an environment override, so tests talk only to stand-ins on loopback.
#pragma once

#include <string>

namespace quillet {

// The base address of a service: the environment variable when it is set and not
// empty, else `default_base`.
std::string service_base(const char* environment_variable, const std::string& default_base);

// The maker's server (update check, installer, feedback, web pages). A build setting,
// empty by default; QUILLET_MAKER_BASE in the environment overrides it. Empty: this
// build has no maker's site, and nothing is sent to one.
std::string maker_base();

}  // namespace quillet
