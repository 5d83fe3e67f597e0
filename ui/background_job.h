// Work of a screen on a worker of the pool, watched from the window thread: the window
// never waits on it, and Escape, errors and closing behave alike everywhere. The work
// gets a stop token that cancel(), the job's end and the program's closing all raise;
// it touches no window and hands its results over through what it shares with the
// steps, which run on the window thread only while the job, and so its screen, lives.
//
// To add a screen with a job, copy ui/screens/downloads/deletion_screen.cpp (a
// progress screen) or feedback_screen.cpp in ui/screens/settings (a job behind a
// screen that stays usable).
#pragma once

#include "ui/widgets/repeating_timer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace quillet::ui {

class main_frame;

class background_job {
public:
    // What the window does while and after the work runs.
    struct steps {
        std::function<void()> tick = {};  // each poll while the work runs: show its progress
        std::function<void()> done = {};  // once the work has returned
        // The work threw: what it said. Without this step a plain error box says it.
        std::function<void(const std::string&)> failed = {};
    };

    explicit background_job(main_frame& frame, std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    // Asks a running work to stop; its ending is dropped.
    ~background_job();
    background_job(const background_job&) = delete;
    background_job& operator=(const background_job&) = delete;

    // Runs `work` on a worker, then one of the steps. False, and nothing starts, while
    // a work of this job still runs.
    bool start(const std::string& name, std::function<void(std::stop_token)> work, steps then);
    // Asks the work to stop; no step runs any more.
    void cancel();
    bool running() const { return shared_ != nullptr; }

private:
    struct shared_state;
    void poll();
    void end();

    main_frame& frame_;
    std::chrono::milliseconds interval_;
    std::shared_ptr<shared_state> shared_;
    steps then_;
    bool in_step_ = false;  // a step's message box runs the event loop: no tick meanwhile
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once a step has closed the owner
    repeating_timer timer_;
};

}  // namespace quillet::ui
