// Peer test corpora live beside the project in ../shared/testdata; tests that need
// them skip themselves when that folder is absent.
#pragma once

#include <filesystem>
#include <optional>

namespace quillet::testing {

// ../shared/testdata/<name>, or nothing when it is not there.
std::optional<std::filesystem::path> shared_testdata(const char* name);

}  // namespace quillet::testing

#define QUILLET_REQUIRE_TESTDATA(var, name)                                      \
    auto var##_opt = ::quillet::testing::shared_testdata(name);                  \
    if (!var##_opt) GTEST_SKIP() << "../shared/testdata/" name " is not present"; \
    const std::filesystem::path var = *var##_opt
