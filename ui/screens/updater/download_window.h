// The small window that shows the installer's download. When the checked installer is
// in place the program closes the normal way and hands over to it (exit status 15).
// Closing the window cancels the download. The main window stays usable meanwhile.
#pragma once

#include "core/updater/installer_download.h"
#include "ui/background_job.h"
#include "ui/widgets/focusable_gauge.h"

#include <wx/frame.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quillet::ui {

class main_frame;

// The exit status with which the program hands over to the installer.
inline constexpr int kHandOverExitStatus = 15;

class download_window : public wxFrame {
public:
    download_window(main_frame& frame, const std::string& new_version,
                    std::unique_ptr<updater::installer_download> download,
                    std::function<bool(const std::filesystem::path&)> open_installer);
    ~download_window() override;

    focusable_gauge& gauge() { return *gauge_; }
    updater::installer_download& download() { return *download_; }

private:
    void show_progress();
    void end();
    void hand_over();
    void give_up(const wxString& caption, const wxString& text);
    void on_close(wxCloseEvent& event);

    main_frame& frame_;
    std::unique_ptr<updater::installer_download> download_;
    std::function<bool(const std::filesystem::path&)> open_installer_;
    focusable_gauge* gauge_;
    background_job job_;
};

}  // namespace quillet::ui
