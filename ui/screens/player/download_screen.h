// The download screen of one episode: "Downloading <file>" and its progress, a gauge
// when the size is known, else the count of bytes. Escape cancels and deletes the part.
// The transfer runs on a worker; the screen's tick reads its progress.
#pragma once

#include "core/player/episode_download.h"
#include "ui/screen_stack.h"
#include "ui/widgets/repeating_timer.h"

#include <wx/gauge.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

namespace quillet::ui {

class main_frame;

class download_screen : public screen {
public:
    // `on_complete` runs once the file is in place, after the screen has closed.
    download_screen(main_frame& frame, std::shared_ptr<player::episode_download> download,
                    const std::string& file_name, std::function<void()> on_complete);
    ~download_screen() override;

    void go_back() override { cancel(); }
    wxWindow* first_focus() override;

    wxGauge& gauge() const { return *gauge_; }
    wxTextCtrl& count_field() const { return *count_; }
    const player::episode_download& download() const { return *download_; }

    void tick();
    void cancel();

private:
    void show_progress(const player::download_progress& progress);
    void finish(const player::download_progress& progress);

    main_frame& frame_;
    std::shared_ptr<player::episode_download> download_;
    std::function<void()> on_complete_;
    repeating_timer tick_timer_;
    wxGauge* gauge_;
    wxTextCtrl* count_;
};

}  // namespace quillet::ui
