#include "ui/screens/exchange/import_progress_screen.h"

#include "core/exchange/import_worker.h"
#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace quillet::ui {

// What the worker and the window share: progress as an atomic, the report written
// before the work returns, and the one question the worker may be waiting on.
struct import_progress_screen::shared_job {
    std::atomic<std::size_t> handled{0};
    import_report report;

    // Worker side: waits until the window has the user's answer; No when stopped.
    bool ask(const std::string& folder, std::stop_token stop) {
        std::unique_lock lock(mu_);
        question_ = folder;
        answer_.reset();
        const bool answered = changed_.wait(lock, stop, [this] { return answer_.has_value(); });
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

bool importing(main_frame& frame) { return dynamic_cast<import_progress_screen*>(frame.screens().top()) != nullptr; }

bool start_import(main_frame& frame, std::vector<import_entry> entries, const screen* replaced) {
    if (importing(frame) || entries.empty()) return false;
    if (replaced) frame.screens().replace<import_progress_screen>(*replaced, frame, std::move(entries));
    else frame.screens().open<import_progress_screen>(frame, std::move(entries));
    return true;
}

import_progress_screen::import_progress_screen(main_frame& frame, std::vector<import_entry> entries)
    : progress_screen(frame, "Downloading imported feeds.", "File Progress",
                      std::chrono::milliseconds(500)),
      shared_(std::make_shared<shared_job>()),
      total_(entries.size()) {
    wxPanel* p = panel();
    add(new wxStaticText(p, wxID_ANY, "Number."), 0);
    number_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    platform::set_accessible_name(number_, "Number.");
    add(number_);
    show_progress();
    app_state& state = frame.state();
    auto work = [&state, shared = shared_, list = std::move(entries)](std::stop_token stop) {
        const auto ask = [&shared, stop](const std::string& folder) { return shared->ask(folder, stop); };
        shared->report = import_feeds(state, list, ask, stop, shared->handled);
    };
    start("Quillet import", std::move(work), {.tick = [this] { tick(); }, .done = [this] { finish(); }});
}

void import_progress_screen::tick() {
    if (const auto question = shared_->waiting_question()) return ask_about_taken_name(*question);
    show_progress();
}

void import_progress_screen::show_progress() {
    if (total_ == 0) return;
    const std::size_t handled = std::min(shared_->handled.load(), total_ - 1);
    gauge().show_value(static_cast<int>(handled * 100 / total_));
    number_->ChangeValue(std::to_string(handled + 1) + " of " + std::to_string(total_));
}

// The job holds its ticks while the box is up, so a tick never asks twice.
void import_progress_screen::ask_about_taken_name(const std::string& folder) {
    const std::string question = "A feed named " + folder + " already exists. Are you sure you wish to add it again?";
    shared_->answer(ask_yes_no(&frame(), "Confirmation.", shown_text(question)));
}

// The screen closes first: the report is told over the main screen with the new feeds.
void import_progress_screen::finish() {
    main_frame& window = frame();
    const import_report report = shared_->report;
    window.state().sounds.play_cue("tada.ogg");
    close_then([&] {
        if (!report.stopped) window.tell("Finished!", shown_text(import_report_message(report)));
    });
}

}  // namespace quillet::ui
