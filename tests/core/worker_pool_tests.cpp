#include "core/state/worker_pool.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

// A job that follows another runs on the thread the other ended on.
TEST(WorkerPool, ThreadsAreReusedForLaterJobs) {
    worker_pool pool;
    std::mutex mu;
    std::set<pid_t> threads;
    const auto note = [&] {
        std::lock_guard lock(mu);
        threads.insert(static_cast<pid_t>(::syscall(SYS_gettid)));
    };
    for (int i = 0; i < 20; ++i) {
        pool.start("one by one", [&](std::stop_token) { note(); });
        ASSERT_TRUE(pool.wait_until_idle(10s));
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(pool.threads(), 1);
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
