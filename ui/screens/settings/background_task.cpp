/*
 * Runs one job at a time on a pool worker and finishes it on the window thread. The worker and the
 * task share a job state; a timer polls its done flag, then runs the ending or rethrows the job's
 * exception.
 */
#include "ui/screens/settings/background_task.h"

#include "core/state/app_state.h"
#include "ui/main_frame.h"

namespace quillet::ui {

namespace {
constexpr int kPollMs = 50;
}

background_task::background_task(main_frame& frame) : frame_(frame) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
}

background_task::~background_task() {
    timer_.Stop();
    if (job_) job_->stop.request_stop();
}

bool background_task::start(const std::string& name, std::function<void(std::stop_token)> work,
                            std::function<void()> then) {
    if (job_) return false;
    auto job = std::make_shared<job_state>();
    frame_.state().workers.start(name, [job, work = std::move(work)](std::stop_token pool_stop) {
        // Closing the program stops the job as well.
        const std::stop_callback relay(pool_stop, [job] { job->stop.request_stop(); });
        try {
            work(job->stop.get_token());
        } catch (...) {
            // Kept for poll, which rethrows it on the window thread.
            job->error = std::current_exception();
        }
        // The release pairs with the acquire in poll, so whoever sees done set also sees error.
        job->done.store(true, std::memory_order_release);
    });
    job_ = std::move(job);
    then_ = std::move(then);
    timer_.Start(kPollMs);
    return true;
}

void background_task::poll() {
    if (!job_ || !job_->done.load(std::memory_order_acquire)) return;
    timer_.Stop();
    // The members are emptied before the ending runs, so the ending may start another job on this
    // task.
    const auto finished = std::move(job_);
    const auto then = std::move(then_);
    job_.reset();
    then_ = nullptr;
    frame_.guarded([&] {
        if (finished->error) std::rethrow_exception(finished->error);
        then();
    });
}

}  // namespace quillet::ui
