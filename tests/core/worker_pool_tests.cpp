/*
 * Drives worker_pool with small jobs that spin, throw or record their thread, and checks what the
 * pool reports about them. The jobs report back through atomics or through sets guarded by a
 * mutex, and the tests read these after a bounded wait or once the pool is destroyed. Thread names
 * are read from Linux's /proc, so the checks see what the kernel holds.
 */
#include "core/state/worker_pool.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace quillet::testing {
namespace {

using namespace std::chrono_literals;

// An unreadable comm file, as for a thread that has ended, gives an empty string.
std::string thread_name(pid_t thread) {
    std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// A job that follows another runs on the thread the other ended on, which bears each
// job's name only while it runs.
TEST(WorkerPool, ThreadsAreReusedForLaterJobs) {
    worker_pool pool;
    std::mutex mu;
    std::set<pid_t> threads;
    std::set<std::string> names_while_running;
    const auto note = [&] {
        std::lock_guard lock(mu);
        const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
        threads.insert(self);
        names_while_running.insert(thread_name(self));
    };
    for (int i = 0; i < 20; ++i) {
        pool.start("one by one", [&](std::stop_token) { note(); });
        // Waiting in every round keeps two jobs from overlapping, which the count of one thread
        // below rests on.
        ASSERT_TRUE(pool.wait_until_idle(10s));
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(pool.threads(), 1);
    EXPECT_EQ(names_while_running, std::set<std::string>{"one by one"});
    EXPECT_EQ(thread_name(*threads.begin()), "Quillet rSS");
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
        // Nothing in this test asks for a stop, so the job can finish only if the destructor does;
        // the sleep exposes a destructor that returns without waiting.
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
