/*
 * Runs one archive download on a background job and ties it to a screen that may come and go.
 * download_ is set from start() until end_with(), and running() is read from it alone. screen_ may
 * be out of date, so it is used through open_screen(), which asks the screen stack first.
 */
#include "ui/screens/downloads/archive_session.h"

#include "ui/main_frame.h"
#include "ui/screens/downloads/archive_screen.h"

namespace quillet::ui {

archive_session::archive_session(main_frame& frame) : frame_(frame), job_(frame) {}

void archive_session::start(downloads::archive_plan plan) {
    if (running()) return;
    // Copied before the plan is moved into the download, because the screen opened at the end
    // still needs it.
    const std::string title = plan.feed_title;
    download_ = std::make_shared<downloads::archive_download>(std::move(plan), limits);
    // The work holds its own share of the download, so the object stays alive for it even after
    // end_with() resets download_.
    job_.start("archive download", [download = download_](std::stop_token stop) { download->run(stop); },
               {.tick = [this] { tick(); },
                .done = [this] { end_with("Information.", downloads::archive_end_message(download_->result())); },
                .failed = [this](const std::string& what) { end_with("Error!", what); }});
    screen_ = &frame_.screens().open<archive_screen>(frame_, *this, title);
}

archive_screen* archive_session::open_screen() const {
    return frame_.screens().is_open(screen_) ? screen_ : nullptr;
}

void archive_session::show() {
    if (!running() || open_screen()) return;
    screen_ = &frame_.screens().open<archive_screen>(frame_, *this, download_->plan().feed_title);
    // Fills the gauges at once; otherwise they would wait for the next tick.
    screen_->show_progress(download_->progress());
}

void archive_session::hide() {
    if (archive_screen* shown = open_screen()) frame_.screens().close(*shown);
    screen_ = nullptr;
}

// download_ stays set here, so running() remains true and no new download can start until the job
// reports its end.
void archive_session::abort() {
    if (download_) download_->abort();
}

void archive_session::tick() {
    if (archive_screen* shown = open_screen()) shown->show_progress(download_->progress());
}

// The screen closes before the message, so the user is back where they were when it is read.
void archive_session::end_with(const wxString& caption, const std::string& text) {
    // Reset first, so running() is already false while the message is up. The text was built from
    // the result before this call and does not depend on the download.
    download_.reset();
    hide();
    frame_.tell(caption, wxString::FromUTF8(text));
}

}  // namespace quillet::ui
