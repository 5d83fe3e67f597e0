/*
 * Follows one episode download on screen and hands over to a callback when it succeeds. The
 * constructor starts the transfer, show_progress() reads its state on each tick, and finish()
 * closes the screen before it reports a failure or runs the callback.
 */
#include "ui/screens/player/download_screen.h"

#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/focusable_gauge.h"

namespace quillet::ui {

namespace {
wxString label_of(const std::string& file_name) { return wxString::FromUTF8("Downloading " + file_name); }
}  // namespace

download_screen::download_screen(main_frame& frame, std::shared_ptr<player::episode_download> download,
                                 const std::string& file_name, std::function<void()> on_complete)
    : progress_screen(frame, label_of(file_name), "Download Progress."),
      download_(std::move(download)),
      on_complete_(std::move(on_complete)) {
    count_ = new wxTextCtrl(panel(), wxID_ANY, wxString::FromUTF8(player::bytes_downloaded_text(0)),
                            wxDefaultPosition, wxSize(220, -1), wxTE_READONLY);
    platform::set_accessible_name(count_, label_of(file_name));
    add(count_);
    // The task holds its own shared pointer to the transfer, so the transfer lives as long as the
    // task needs it, whatever happens to the screen.
    start("episode download", [transfer = download_](std::stop_token stop) { transfer->run(stop); },
          {.tick = [this] { show_progress(); }, .done = [this] { finish(); }});
}

// Once the size is known the gauge says it all; the count, which never had the focus, goes.
void download_screen::show_progress() {
    const auto progress = download_->progress();
    if (progress.expected) {
        gauge().show_value(player::download_percent(progress.received, *progress.expected));
        // The layout is redone once, not on each tick.
        if (count_->IsShown()) {
            count_->Hide();
            panel()->Layout();
        }
        return;
    }
    const wxString count = wxString::FromUTF8(player::bytes_downloaded_text(progress.received));
    if (count_->GetValue() != count) count_->ChangeValue(count);
}

void download_screen::finish() {
    const auto progress = download_->progress();
    // The frame, the progress and the callback are taken into locals because the code below runs
    // after closing, when this screen's members may be gone.
    main_frame& window = frame();
    const auto complete = on_complete_;
    close_then([&] {
        if (progress.phase == player::download_phase::failed)
            return window.tell("Error!", wxString::FromUTF8(progress.failure));
        // A transfer that ended without failing or finishing, such as a cancelled one, closes
        // silently.
        if (progress.phase != player::download_phase::done) return;
        window.state().sounds.play_cue("tada.ogg");
        complete();
    });
}

}  // namespace quillet::ui
