// Every worker thread of the program: feed checks, the cached-feed loader and the
// screens' background jobs. Threads are kept and reused for the next job (a thread
// idle for a minute ends). The pool counts the jobs, hands each a stop token that
// long transfers poll, and lets closing wait a bounded time for them to end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

namespace quillet {

class worker_pool {
public:
    using job = std::function<void(std::stop_token)>;

    worker_pool() = default;
    // Asks every worker to stop and waits until every thread has ended.
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // Starts a job; false only once the pool is stopping. The name (cut to 15 bytes) is
    // the thread's name while it runs. Exceptions never leave `work`.
    bool start(const std::string& name, job work);

    int running() const;
    // Threads alive, running or idle.
    int threads() const;
    void request_stop();
    bool stop_requested() const { return stop_.stop_requested(); }
    // Waits until no job runs or the limit has passed; true when none runs.
    bool wait_until_idle(std::chrono::milliseconds limit) const;

private:
    struct named_job {
        std::string name;
        job work;
    };
    // Called with the lock held and the job already counted.
    void hand_out(std::unique_lock<std::mutex>& lock, named_job next);
    void serve();

    mutable std::mutex mu_;
    mutable std::condition_variable idle_;  // running_ fell to 0
    std::condition_variable work_;          // a job waits, or the pool stops
    std::condition_variable gone_;          // threads_ fell to 0
    std::deque<named_job> waiting_;
    int running_ = 0;  // jobs handed out and not yet finished
    int threads_ = 0;
    int idle_threads_ = 0;
    bool closing_ = false;
    std::stop_source stop_;
};

}  // namespace quillet
