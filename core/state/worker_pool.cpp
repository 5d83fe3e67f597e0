#include "core/state/worker_pool.h"

#include "core/state/error_log.h"

#include <pthread.h>
#include <thread>

namespace quillet {

namespace {
// An idle thread ends after this, so a burst of jobs leaves no threads behind for long.
constexpr auto kIdleLimit = std::chrono::seconds(60);

// What an idle thread is called: the start that every job's name shares, so a job's own
// name is seen only while that job runs.
constexpr const char* kIdleName = "Quillet rSS";

void run_named(const std::string& name, const worker_pool::job& work, std::stop_token token) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
        work(std::move(token));
    } catch (const std::exception& e) {
        error_log::record("ERROR", name + ": " + e.what());
    } catch (...) {
        error_log::record("ERROR", name + " failed.");
    }
    pthread_setname_np(pthread_self(), kIdleName);
}
}  // namespace

worker_pool::~worker_pool() {
    request_stop();
    std::unique_lock lock(mu_);
    closing_ = true;
    work_.notify_all();
    gone_.wait(lock, [this] { return threads_ == 0; });
}

bool worker_pool::start(const std::string& name, job work) {
    std::unique_lock lock(mu_);
    if (closing_) return false;
    ++running_;
    hand_out(lock, {name, std::move(work)});
    return true;
}

// An idle thread takes the job; a new thread is made only when none is free. A thread
// that cannot be made gives the count back.
void worker_pool::hand_out(std::unique_lock<std::mutex>& lock, named_job next) {
    waiting_.push_back(std::move(next));
    if (static_cast<int>(waiting_.size()) <= idle_threads_) {
        work_.notify_one();
        return;
    }
    ++threads_;
    try {
        std::thread([this] { serve(); }).detach();
    } catch (...) {
        --threads_;
        waiting_.pop_back();
        --running_;
        if (running_ == 0) idle_.notify_all();
        lock.unlock();
        throw;
    }
}

void worker_pool::serve() {
    std::unique_lock lock(mu_);
    while (true) {
        ++idle_threads_;
        work_.wait_for(lock, kIdleLimit, [this] { return !waiting_.empty() || closing_; });
        --idle_threads_;
        if (waiting_.empty()) break;  // idle too long, or closing with nothing left to run
        named_job next = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        run_named(next.name, next.work, stop_.get_token());
        next = {};  // what the job captured goes before it counts as finished
        lock.lock();
        if (--running_ == 0) idle_.notify_all();
    }
    if (--threads_ == 0) gone_.notify_all();
}

int worker_pool::running() const {
    std::lock_guard lock(mu_);
    return running_;
}

int worker_pool::threads() const {
    std::lock_guard lock(mu_);
    return threads_;
}

void worker_pool::request_stop() { stop_.request_stop(); }

bool worker_pool::wait_until_idle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

}  // namespace quillet
