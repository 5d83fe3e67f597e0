/*
 * Finds a test corpus below the folder named by QUILLET_SHARED_DIR, and returns nothing when the
 * variable is unset or the corpus is no directory.
 */
#include "shared_data.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillet::testing {

std::optional<std::filesystem::path> shared_testdata(const char* name) {
    const char* dir = std::getenv("QUILLET_SHARED_DIR");
    if (!dir) return std::nullopt;
    std::filesystem::path p = std::filesystem::path(dir) / "testdata" / name;
    // With an error code, a failed lookup counts as absent instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(p, ec)) return std::nullopt;
    return p;
}

}  // namespace quillet::testing
