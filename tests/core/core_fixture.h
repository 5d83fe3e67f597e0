// A fresh app state in a temporary HOME for each test.
#pragma once

#include "core/state/app_state.h"
#include "platform/files.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace quillet::testing {

class CoreTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(wait_for_workers()); }

    // Checks run on the pool's threads; a test ends only once they are all done.
    bool wait_for_workers(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return state.workers.wait_until_idle(limit);
    }

    static std::string read_file(const std::filesystem::path& p) { return platform::read_file(p); }

    TempHome home;  // before the state, whose defaults read HOME
    app_state state;
};

}  // namespace quillet::testing
