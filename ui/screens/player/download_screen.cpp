#include "ui/screens/player/download_screen.h"

#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

namespace quillet::ui {

using platform::set_accessible_name;

namespace {
constexpr int kTickMs = 100;
}

download_screen::download_screen(main_frame& frame, std::shared_ptr<player::episode_download> download,
                                 const std::string& file_name, std::function<void()> on_complete)
    : screen(&frame), frame_(frame), download_(std::move(download)), on_complete_(std::move(on_complete)) {
    wxPanel* p = panel();
    const wxString label = wxString::FromUTF8("Downloading " + file_name);
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, label), 0);
    // Until the server tells the size, the count of bytes shows; a size brings the gauge.
    count_ = new wxTextCtrl(p, wxID_ANY, wxString::FromUTF8(player::bytes_downloaded_text(0)), wxDefaultPosition,
                            wxSize(220, -1), wxTE_READONLY);
    set_accessible_name(count_, label);
    row.add(count_);
    gauge_ = new wxGauge(p, wxID_ANY, 100, wxDefaultPosition, wxSize(220, -1));
    set_accessible_name(gauge_, "Download Progress.");
    gauge_->Hide();
    row.add(gauge_);

    tick_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { frame_.guarded([this] { tick(); }); });
    tick_timer_.Start(kTickMs);
}

download_screen::~download_screen() { tick_timer_.Stop(); }

wxWindow* download_screen::first_focus() { return gauge_->IsShown() ? static_cast<wxWindow*>(gauge_) : count_; }

void download_screen::tick() {
    if (!frame_.screens().is_open(this)) return;
    const auto progress = download_->progress();
    if (progress.phase == player::download_phase::running) return show_progress(progress);
    finish(progress);
}

void download_screen::show_progress(const player::download_progress& progress) {
    if (progress.expected) {
        if (!gauge_->IsShown()) {
            count_->Hide();
            gauge_->Show();
            panel()->Layout();
            gauge_->SetFocus();  // the count had it: nothing else here takes the focus
        }
        const int percent = player::download_percent(progress.received, *progress.expected);
        if (gauge_->GetValue() != percent) gauge_->SetValue(percent);
        return;
    }
    const wxString count = wxString::FromUTF8(player::bytes_downloaded_text(progress.received));
    if (count_->GetValue() != count) count_->ChangeValue(count);
}

void download_screen::finish(const player::download_progress& progress) {
    tick_timer_.Stop();
    frame_.screens().close(*this);
    if (progress.phase == player::download_phase::failed) return frame_.tell("Error!", wxString::FromUTF8(progress.failure));
    if (progress.phase != player::download_phase::done) return;
    frame_.state().sounds.play_cue("tada.ogg");
    on_complete_();
}

void download_screen::cancel() {
    if (!frame_.screens().is_open(this)) return;
    tick_timer_.Stop();
    download_->cancel();
    frame_.screens().close(*this);
}

}  // namespace quillet::ui
