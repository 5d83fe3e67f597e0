// The window's side of the check for a newer version: it runs the check on a job,
// shows the new-version dialog, and opens the software page (portable mode) or the
// download window.
#pragma once

#include "core/updater/update_check.h"
#include "ui/screens/updater/download_window.h"
#include "ui/background_job.h"

#include <wx/weakref.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quillet::ui {

class main_frame;

class update_checker {
public:
    // Starts the check when this build has a maker's site; nothing otherwise.
    static std::unique_ptr<update_checker> start(main_frame& frame);

    update_checker(main_frame& frame, std::string maker_base);
    update_checker(const update_checker&) = delete;
    update_checker& operator=(const update_checker&) = delete;

    updater::update_check::phase phase() const { return check_.current(); }
    bool polling() const { return job_.running(); }
    // The download window while it is open.
    download_window* downloads() const { return window_.get(); }

    // Opens the downloaded package with the desktop's application for it; tests replace it.
    std::function<bool(const std::filesystem::path&)> open_installer;

private:
    updater::update_steps steps();
    void open_page(const std::string& address);
    void start_download(const updater::update_offer& offer);

    main_frame& frame_;
    std::string base_;
    updater::update_check check_;
    background_job job_;
    wxWeakRef<download_window> window_;
};

}  // namespace quillet::ui
