// Every worker thread of the program: feed checks, the cached-feed loader and the
// screens' background jobs. The pool counts them, hands each a stop token that
// long transfers poll, and lets closing wait a bounded time for them to end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

namespace quillet {

class worker_pool {
public:
    using job = std::function<void(std::stop_token)>;

    worker_pool() = default;
    // Asks every worker to stop and waits until they have.
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // Starts a worker unless `cap` workers already run; the check and the start are
    // one step, so two callers can never pass the cap together. The name (cut to 15
    // bytes) is the thread's name. Exceptions never leave `work`.
    bool try_start(const std::string& name, job work, int cap);
    // Starts a worker whatever the count.
    void start(const std::string& name, job work);

    int running() const;
    void request_stop();
    bool stop_requested() const { return stop_.stop_requested(); }
    // Waits until no worker runs or the limit has passed; true when none runs.
    bool wait_until_idle(std::chrono::milliseconds limit) const;

private:
    void launch(const std::string& name, job work);
    void finished();

    mutable std::mutex mu_;
    mutable std::condition_variable idle_;
    int running_ = 0;
    std::stop_source stop_;
};

}  // namespace quillet
