#include "ui/screens/discovery/busy_screen.h"

#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

#include <atomic>

namespace quillet::ui {

// The worker writes `answer` once and then raises `done`; the window reads it after.
struct busy_screen::shared_job {
    std::atomic<bool> done{false};
    then answer;
    std::stop_source stop;
};

namespace {
constexpr int kTickMs = 50;
}  // namespace

busy_screen::busy_screen(main_frame& frame, const wxString& waiting_for, job work)
    : screen(&frame),
      frame_(frame),
      opener_(frame.screens().top()),
      job_(std::make_shared<shared_job>()),
      timer_(panel()) {
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, waiting_for), 0);
    field_ = new wxTextCtrl(p, wxID_ANY, "Press Escape to stop waiting.", wxDefaultPosition, wxSize(320, -1),
                            wxTE_READONLY);
    platform::set_accessible_name(field_, waiting_for);
    row.add(field_);
    row.add(make_button(p, "Cancel.", [this] { cancel(); }), 0);

    p->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { frame_.guarded([this] { tick(); }); }, timer_.GetId());
    timer_.Start(kTickMs);
    frame.state().workers.start("Quillet search", [shared = job_, work = std::move(work)](std::stop_token pool_stop) {
        const std::stop_callback forward(pool_stop, [&shared] { shared->stop.request_stop(); });
        then answer;
        try {
            answer = work(shared->stop.get_token());
        } catch (...) {
            answer = nullptr;  // a request that fails in any way brings nothing back
        }
        shared->answer = std::move(answer);
        shared->done.store(true, std::memory_order_release);
    });
}

busy_screen::~busy_screen() {
    timer_.Stop();
    job_->stop.request_stop();
}

void busy_screen::cancel() {
    if (!frame_.screens().is_open(this)) return;
    timer_.Stop();
    job_->stop.request_stop();
    frame_.screens().close(*this);
}

// The screen closes before the answer is handed over, so the opener is on top again
// when it acts on it; without the opener there is nobody left to hand it to.
void busy_screen::tick() {
    if (!job_->done.load(std::memory_order_acquire) || !frame_.screens().is_open(this)) return;
    timer_.Stop();
    const then answer = job_->answer;
    const bool opener_open = frame_.screens().is_open(opener_);
    frame_.screens().close(*this);
    if (answer && opener_open) answer();
}

void run_while_busy(main_frame& frame, const wxString& waiting_for, busy_screen::job work) {
    frame.screens().open<busy_screen>(frame, waiting_for, std::move(work));
}

}  // namespace quillet::ui
