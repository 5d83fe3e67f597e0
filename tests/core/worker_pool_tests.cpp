#include "core/state/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, TheCapHoldsWhenManyStartAtOnce) {
    worker_pool pool;
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < 8; ++t)
        starters.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                if (pool.try_start("capped", [&](std::stop_token) {
                        while (!release) std::this_thread::sleep_for(1ms);
                    }, 10))
                    ++started;
        });
    for (auto& t : starters) t.join();
    EXPECT_EQ(started.load(), 10);
    EXPECT_EQ(pool.running(), 10);
    release = true;
    EXPECT_TRUE(pool.wait_until_idle(10s));
    EXPECT_EQ(pool.running(), 0);
}

TEST(WorkerPool, StopReachesEveryWorkerAndTheWaitIsBounded) {
    worker_pool pool;
    std::atomic<int> stopped{0};
    for (int i = 0; i < 3; ++i)
        pool.start("stoppable", [&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            ++stopped;
        });
    std::atomic<bool> release{false};
    pool.start("deaf", [&](std::stop_token) {
        while (!release) std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(pool.wait_until_idle(50ms)) << "nothing has asked them to stop yet";
    pool.request_stop();
    EXPECT_FALSE(pool.wait_until_idle(100ms)) << "one worker does not listen";
    EXPECT_EQ(stopped.load(), 3);
    EXPECT_EQ(pool.running(), 1);
    release = true;
    EXPECT_TRUE(pool.wait_until_idle(10s));
}

TEST(WorkerPool, AFailingWorkerIsCountedOutAndTheDestructorWaits) {
    std::atomic<bool> finished{false};
    {
        worker_pool pool;
        pool.start("throws", [](std::stop_token) { throw std::runtime_error("boom"); });
        pool.start("slow", [&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(20ms);
            finished = true;
        });
    }
    EXPECT_TRUE(finished) << "the pool's end waits for its workers";
}

}  // namespace
}  // namespace quillet::testing
