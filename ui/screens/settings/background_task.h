// A screen's job on a pool worker: the window stays responsive while it runs, and its
// ending runs on the window thread only while the task, and so its screen, lives.
#pragma once

#include "ui/widgets/repeating_timer.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace quillet::ui {

class main_frame;

class background_task {
public:
    explicit background_task(main_frame& frame);
    // Asks a running job to stop; its ending is dropped.
    ~background_task();
    background_task(const background_task&) = delete;
    background_task& operator=(const background_task&) = delete;

    // Runs `work` on a worker, then `then` on the window thread. `work` touches no
    // window and nothing of the screen: it hands its result over through what it
    // shares with `then`. An exception of `work` reaches the user instead of `then`.
    // False when a job of this task is still running.
    bool start(const std::string& name, std::function<void(std::stop_token)> work, std::function<void()> then);
    bool running() const { return job_ != nullptr; }

private:
    struct job_state {
        std::atomic<bool> done{false};
        std::stop_source stop;
        std::exception_ptr error;  // written before `done`
    };
    void poll();

    main_frame& frame_;
    std::shared_ptr<job_state> job_;
    std::function<void()> then_;
    repeating_timer timer_;
};

}  // namespace quillet::ui
