// A fresh shared state in a temporary HOME for each test.
#pragma once

#include "core/wxf.h"
#include "core/wxg.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace quillet::testing {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        g.reset_defaults();
        g.hooks = {};
    }
    void TearDown() override { wait_for_workers(); }

    // Checks run on detached threads; a test ends only once they are all done.
    static bool wait_for_workers(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (g.live_workers.load() > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static void write_file(const std::filesystem::path& p, const std::string& content) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    static std::string read_file(const std::filesystem::path& p) { return wxf::read_whole_file(p); }

    TempHome home;
};

}  // namespace quillet::testing
