#include "ui/screens/downloads/archive_session.h"

#include "core/state/app_state.h"
#include "ui/main_frame.h"
#include "ui/screens/downloads/archive_screen.h"

namespace quillet::ui {

namespace {
constexpr int kTickMs = 100;
}

archive_session::archive_session(main_frame& frame) : frame_(frame) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { frame_.guarded([this] { tick(); }); });
}

archive_session::~archive_session() { timer_.Stop(); }

void archive_session::start(downloads::archive_plan plan) {
    if (running()) return;
    const std::string title = plan.feed_title;
    download_ = downloads::archive_download::start(frame_.state().workers, std::move(plan), limits);
    screen_ = &frame_.screens().open<archive_screen>(frame_, *this, title);
    timer_.Start(kTickMs);
}

archive_screen* archive_session::open_screen() const {
    return frame_.screens().is_open(screen_) ? screen_ : nullptr;
}

void archive_session::show() {
    if (!running() || open_screen()) return;
    screen_ = &frame_.screens().open<archive_screen>(frame_, *this, download_->plan().feed_title);
    screen_->show_progress(download_->progress());
}

void archive_session::hide() {
    if (archive_screen* shown = open_screen()) frame_.screens().close(*shown);
    screen_ = nullptr;
}

void archive_session::abort() {
    if (download_) download_->abort();
}

void archive_session::tick() {
    if (!download_) return timer_.Stop();
    const downloads::archive_progress progress = download_->progress();
    if (progress.finished) return finish();
    if (archive_screen* shown = open_screen()) shown->show_progress(progress);
}

// The screen closes before the message, so the user is back where they were when it is read.
void archive_session::finish() {
    timer_.Stop();
    const downloads::archive_result result = download_->result();
    download_.reset();
    hide();
    frame_.tell("Information.", wxString::FromUTF8(downloads::archive_end_message(result)));
}

}  // namespace quillet::ui
