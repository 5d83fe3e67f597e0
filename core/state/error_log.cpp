/*
 * Keeps one log file for the whole process behind a mutex. Records made while none is open are
 * dropped; the others are flushed at once, so they outlast a crash.
 */
#include "core/state/error_log.h"

#include <cstdio>
#include <mutex>

namespace quillet::error_log {

namespace {
std::mutex mu;
std::FILE* file = nullptr;
}  // namespace

bool open(const std::filesystem::path& path) {
    std::lock_guard lock(mu);
    if (file) std::fclose(file);
    file = std::fopen(path.c_str(), "a");
    return file != nullptr;
}

void record(const std::string& level, const std::string& message) {
    std::lock_guard lock(mu);
    if (!file) return;
    std::fprintf(file, "%s:%s\n", level.c_str(), message.c_str());
    std::fflush(file);
}

}  // namespace quillet::error_log
