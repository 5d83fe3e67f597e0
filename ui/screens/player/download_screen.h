// The download screen of one episode: "Downloading <file>", its gauge, which has the
// focus from the start, and the count of bytes until the server tells the size.
// Escape cancels; the download then deletes its part.
#pragma once

#include "core/player/episode_download.h"
#include "ui/progress_screen.h"

#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

namespace quillet::ui {

class download_screen : public progress_screen {
public:
    // Starts the transfer; `on_complete` runs once the file is in place, after the
    // screen has closed.
    download_screen(main_frame& frame, std::shared_ptr<player::episode_download> download,
                    const std::string& file_name, std::function<void()> on_complete);

    wxTextCtrl& count_field() const { return *count_; }
    const player::episode_download& download() const { return *download_; }

private:
    void show_progress();
    void finish();

    std::shared_ptr<player::episode_download> download_;
    std::function<void()> on_complete_;
    wxTextCtrl* count_;
};

}  // namespace quillet::ui
