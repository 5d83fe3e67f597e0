#include "ui/screens/feeds/subscribe_progress_screen.h"

#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

#include <atomic>

namespace quillet::ui {

// What the worker and the window share: progress and the end as atomics, the result
// written once before `done` is raised.
struct subscribe_progress_screen::shared_job {
    subscribe_progress progress{0};
    std::atomic<bool> done{false};
    subscribe_result result;
    std::stop_source stop;
};

namespace {
constexpr int kTickMs = 100;

bool adding(main_frame& frame) { return dynamic_cast<subscribe_progress_screen*>(frame.screens().top()) != nullptr; }
}  // namespace

bool start_subscribing(main_frame& frame, subscription_request request, subscribe_finish finish) {
    if (adding(frame)) return false;
    app_state& state = frame.state();
    frame.screens().open<subscribe_progress_screen>(
        frame,
        [&state, request = std::move(request)](std::stop_token stop, subscribe_progress& progress) {
            return subscribe(state.store, state.run.version, request, stop, &progress);
        },
        std::move(finish));
    return true;
}

bool start_changing_subscription(main_frame& frame, std::string key, subscription_request request,
                                 subscribe_finish finish) {
    if (adding(frame)) return false;
    app_state& state = frame.state();
    frame.screens().open<subscribe_progress_screen>(
        frame,
        [&state, key = std::move(key), request = std::move(request)](std::stop_token stop,
                                                                       subscribe_progress& progress) {
            return change_subscription(state.store, state.run.version, key, request, stop, &progress);
        },
        std::move(finish));
    return true;
}

subscribe_progress_screen::subscribe_progress_screen(main_frame& frame, work job, subscribe_finish finish)
    : screen(&frame),
      frame_(frame),
      opener_(frame.screens().top()),
      job_(std::make_shared<shared_job>()),
      finish_(std::move(finish)),
      timer_(panel()) {
    wxPanel* p = panel();
    auto* label = new wxStaticText(p, wxID_ANY, "Downloading and processing feed.");
    gauge_ = new focusable_gauge(p, "Process Progress");
    screen_row row(p);
    row.add(label, 0);
    row.add(gauge_);

    p->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { frame_.guarded([this] { tick(); }); }, timer_.GetId());
    timer_.Start(kTickMs);
    // The pool's stop (closing the program) reaches the job's own stop too.
    frame.state().workers.start("Quillet add feed", [shared = job_, job = std::move(job)](std::stop_token pool_stop) {
        const std::stop_callback forward(pool_stop, [&shared] { shared->stop.request_stop(); });
        shared->result = job(shared->stop.get_token(), shared->progress);
        shared->done.store(true, std::memory_order_release);
    });
}

subscribe_progress_screen::~subscribe_progress_screen() {
    timer_.Stop();
    job_->stop.request_stop();
}

std::vector<screen_key> subscribe_progress_screen::keys() {
    return {{wxACCEL_NORMAL, WXK_ESCAPE, [this] { cancel(); }}};
}

void subscribe_progress_screen::cancel() {
    timer_.Stop();
    job_->stop.request_stop();
    finish({subscribe_outcome::stopped, {}, {}, {}});
}

void subscribe_progress_screen::tick() {
    gauge_->show_value(job_->progress.load());
    if (!job_->done.load(std::memory_order_acquire)) return;
    timer_.Stop();
    const subscribe_result& result = job_->result;
    if (result.outcome == subscribe_outcome::filed) frame_.state().sounds.play_cue("tada.ogg");
    else if (!result.message.empty()) frame_.tell("Warning.", wxString::FromUTF8(result.message));
    finish(result);
}

// The screen closes before the opener hears of it, so the opener may close in turn.
void subscribe_progress_screen::finish(const subscribe_result& result) {
    const subscribe_finish told = finish_;
    const bool opener_open = frame_.screens().is_open(opener_);
    const subscribe_result kept = result;
    frame_.pulse().start();
    frame_.screens().close(*this);
    if (opener_open) {
        if (told) told(kept);
        return;
    }
    frame_.screens().close_to_bottom();
    if (!kept.key.empty()) frame_.home().select_feed(kept.key);
}

}  // namespace quillet::ui
