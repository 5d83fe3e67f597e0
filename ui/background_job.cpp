#include "ui/background_job.h"

#include "core/state/app_state.h"
#include "ui/main_frame.h"

#include <wx/app.h>

#include <atomic>
#include <optional>

namespace quillet::ui {

// The worker writes `error` (when the work threw) before it raises `finished`.
struct background_job::shared_state {
    std::stop_source stop;
    std::atomic<bool> finished{false};
    std::optional<std::string> error;
};

background_job::background_job(main_frame& frame, std::chrono::milliseconds interval)
    : frame_(frame), interval_(interval) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
}

background_job::~background_job() {
    *alive_ = false;
    cancel();
}

bool background_job::start(const std::string& name, std::function<void(std::stop_token)> work, steps then) {
    if (running()) return false;
    auto shared = std::make_shared<shared_state>();
    frame_.state().workers.start(name, [shared, work = std::move(work)](std::stop_token pool_stop) {
        // Closing the program stops the work as well.
        const std::stop_callback forward(pool_stop, [&shared] { shared->stop.request_stop(); });
        try {
            work(shared->stop.get_token());
        } catch (const std::exception& e) {
            shared->error = e.what();
        } catch (...) {
            shared->error = "Something went wrong.";
        }
        shared->finished.store(true, std::memory_order_release);
    });
    shared_ = std::move(shared);
    then_ = std::move(then);
    timer_.Start(static_cast<int>(interval_.count()));
    return true;
}

void background_job::cancel() {
    timer_.Stop();
    if (shared_) shared_->stop.request_stop();
    shared_.reset();
    then_ = {};
}

// A step may close the screen that owns this job, so each runs from a copy and is the
// last thing that touches the job.
void background_job::poll() {
    if (!shared_ || in_step_) return;
    // A window on its way out takes its screens and jobs with it: nothing more is shown.
    if (wxTheApp && wxTheApp->IsScheduledForDestruction(&frame_)) return cancel();
    if (!shared_->finished.load(std::memory_order_acquire)) {
        if (!then_.tick) return;
        const auto tick = then_.tick;
        const auto alive = alive_;
        in_step_ = true;
        frame_.guarded(tick);
        if (*alive) in_step_ = false;
        return;
    }
    end();
}

void background_job::end() {
    timer_.Stop();
    const std::optional<std::string> error = shared_->error;
    const steps then = std::move(then_);
    shared_.reset();
    then_ = {};
    main_frame& frame = frame_;
    if (!error) {
        if (then.done) frame.guarded(then.done);
        return;
    }
    if (then.failed) return frame.guarded([&] { then.failed(*error); });
    frame.tell("Error!", wxString::FromUTF8(*error));
}

}  // namespace quillet::ui
