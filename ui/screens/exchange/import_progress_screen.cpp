#include "ui/screens/exchange/import_progress_screen.h"

#include "core/exchange/import_worker.h"
#include "core/state/app_state.h"
#include "core/text/scope_guard.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace quillet::ui {

// What the worker and the window share: progress and the end as atomics, the report
// written once before `done` is raised, and the one question the worker may be waiting on.
struct import_progress_screen::shared_job {
    std::atomic<std::size_t> handled{0};
    std::atomic<bool> done{false};
    import_report report;
    std::stop_source stop;

    // Worker side: waits until the window has the user's answer; No when stopped.
    bool ask(const std::string& folder) {
        std::unique_lock lock(mu_);
        question_ = folder;
        answer_.reset();
        const bool answered = changed_.wait(lock, stop.get_token(), [this] { return answer_.has_value(); });
        question_.reset();
        return answered && *answer_;
    }
    // Window side.
    std::optional<std::string> waiting_question() {
        const std::lock_guard lock(mu_);
        return answer_ ? std::nullopt : question_;
    }
    void answer(bool yes) {
        {
            const std::lock_guard lock(mu_);
            answer_ = yes;
        }
        changed_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable_any changed_;
    std::optional<std::string> question_;
    std::optional<bool> answer_;
};

namespace {
constexpr int kTickMs = 500;
}  // namespace

bool importing(main_frame& frame) { return dynamic_cast<import_progress_screen*>(frame.screens().top()) != nullptr; }

bool start_import(main_frame& frame, std::vector<import_entry> entries, const screen* replaced) {
    if (importing(frame) || entries.empty()) return false;
    if (replaced) frame.screens().replace<import_progress_screen>(*replaced, frame, std::move(entries));
    else frame.screens().open<import_progress_screen>(frame, std::move(entries));
    return true;
}

import_progress_screen::import_progress_screen(main_frame& frame, std::vector<import_entry> entries)
    : screen(&frame), frame_(frame), job_(std::make_shared<shared_job>()), total_(entries.size()), timer_(panel()) {
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Downloading imported feeds."), 0);
    gauge_ = new focusable_gauge(p, "File Progress");
    row.add(gauge_);
    row.add(new wxStaticText(p, wxID_ANY, "Number."), 0);
    number_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    platform::set_accessible_name(number_, "Number.");
    row.add(number_);

    show_progress();
    p->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { frame_.guarded([this] { tick(); }); }, timer_.GetId());
    timer_.Start(kTickMs);
    app_state& state = frame.state();
    // The pool's stop (closing the program) reaches the job's own stop too.
    auto work = [&state, shared = job_, list = std::move(entries)](std::stop_token pool_stop) {
        const std::stop_callback forward(pool_stop, [&shared] { shared->stop.request_stop(); });
        const scope_guard finished([&shared] { shared->done.store(true, std::memory_order_release); });
        const auto ask = [&shared](const std::string& folder) { return shared->ask(folder); };
        shared->report = import_feeds(state, list, ask, shared->stop.get_token(), shared->handled);
    };
    state.workers.start("Quillet import", std::move(work));
}

import_progress_screen::~import_progress_screen() {
    timer_.Stop();
    job_->stop.request_stop();
}

void import_progress_screen::tick() {
    if (job_->done.load(std::memory_order_acquire)) return finish();
    if (const auto question = job_->waiting_question()) return ask_about_taken_name(*question);
    show_progress();
}

void import_progress_screen::show_progress() {
    if (total_ == 0) return;
    const std::size_t handled = std::min(job_->handled.load(), total_ - 1);
    gauge_->show_value(static_cast<int>(handled * 100 / total_));
    number_->ChangeValue(std::to_string(handled + 1) + " of " + std::to_string(total_));
}

// The timer rests while the box is up, so that a tick never asks twice.
void import_progress_screen::ask_about_taken_name(const std::string& folder) {
    timer_.Stop();
    const std::string question = "A feed named " + folder + " already exists. Are you sure you wish to add it again?";
    const bool yes = ask_yes_no(&frame_, "Confirmation.", shown_text(question));
    job_->answer(yes);
    if (frame_.screens().is_open(this)) timer_.Start(kTickMs);
}

// The screen closes first: the report is told over the main screen with the new feeds.
void import_progress_screen::finish() {
    timer_.Stop();
    main_frame& frame = frame_;
    const import_report report = job_->report;
    frame.state().sounds.play_cue("tada.ogg");
    frame.screens().close(*this);
    if (!report.stopped) frame.tell("Finished!", shown_text(import_report_message(report)));
}

}  // namespace quillet::ui
