// The whole-archive download of the window: one at a time, going on in the background
// whether its screen is shown or not, on a background job. Its tick reads the worker's progress into the
// screen while it is open and, once the worker is done, closes the screen and tells
// how the download ended, wherever the user is.
#pragma once

#include "core/downloads/archive_download.h"
#include "ui/background_job.h"

#include <wx/string.h>

#include <memory>
#include <string>

namespace quillet::ui {

class archive_screen;
class main_frame;

class archive_session {
public:
    explicit archive_session(main_frame& frame);

    // Limits of the transfers; tests shorten them.
    downloads::archive_limits limits;

    bool running() const { return download_ != nullptr; }
    // Starts the download and shows its screen; nothing while one runs.
    void start(downloads::archive_plan plan);
    // Shows the running download's screen again.
    void show();
    // Closes the screen; the download goes on.
    void hide();
    // Stops the download after what has arrived of the episode in hand.
    void abort();
    // The screen while it is open.
    archive_screen* open_screen() const;
    const downloads::archive_download* download() const { return download_.get(); }
    // The program is closing: the worker is stopped with the others, and nobody is told.
    void stop_reporting() { job_.cancel(); }

    void tick();

private:
    void end_with(const wxString& caption, const std::string& text);

    main_frame& frame_;
    std::shared_ptr<downloads::archive_download> download_;
    archive_screen* screen_ = nullptr;  // checked against the screen stack before use
    background_job job_;
};

}  // namespace quillet::ui
