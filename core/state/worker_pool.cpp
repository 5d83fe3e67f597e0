#include "core/state/worker_pool.h"

#include "core/state/error_log.h"

#include <pthread.h>
#include <thread>

namespace quillet {

worker_pool::~worker_pool() {
    request_stop();
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

bool worker_pool::try_start(const std::string& name, job work, int cap) {
    {
        std::lock_guard lock(mu_);
        if (running_ >= cap) return false;
        ++running_;
    }
    launch(name, std::move(work));
    return true;
}

void worker_pool::start(const std::string& name, job work) {
    {
        std::lock_guard lock(mu_);
        ++running_;
    }
    launch(name, std::move(work));
}

// The count is already taken; a thread that cannot be made gives it back.
void worker_pool::launch(const std::string& name, job work) {
    try {
        std::thread([this, name, work = std::move(work), token = stop_.get_token()] {
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            try {
                work(token);
            } catch (const std::exception& e) {
                error_log::record("ERROR", name + ": " + e.what());
            } catch (...) {
                error_log::record("ERROR", name + " failed.");
            }
            finished();
        }).detach();
    } catch (...) {
        finished();
        throw;
    }
}

void worker_pool::finished() {
    std::lock_guard lock(mu_);
    --running_;
    if (running_ == 0) idle_.notify_all();
}

int worker_pool::running() const {
    std::lock_guard lock(mu_);
    return running_;
}

void worker_pool::request_stop() { stop_.request_stop(); }

bool worker_pool::wait_until_idle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mu_);
    return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

}  // namespace quillet
