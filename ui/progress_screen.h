// The screen that waits while a background job runs: what it does (shown, and the
// description of the gauge, so a screen reader says it as the screen opens), a gauge
// that has the focus with its name, so the screen's keys always reach it, and Escape
// to cancel where the way-back table lets the user leave. Screens add their own controls after the gauge.
// The short example to copy: ui/screens/downloads/deletion_screen.cpp.
#pragma once

#include "ui/background_job.h"
#include "ui/screen_stack.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/layout.h"

#include <chrono>
#include <functional>
#include <string>

namespace quillet::ui {

class main_frame;

class progress_screen : public screen {
public:
    progress_screen(main_frame& frame, const wxString& purpose, const wxString& gauge_name,
                    std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    wxWindow* first_focus() override;

    focusable_gauge& gauge() { return *gauge_; }
    // The job is asked to stop, its ending dropped, and the screen closes. Escape does
    // this where the way-back table lets the user leave.
    virtual void cancel();
    void go_back() override { cancel(); }

protected:
    // Starts the screen's job. A work that throws closes the screen, and its error is
    // told over the screen beneath unless `then` says it some other way.
    void start(const std::string& name, std::function<void(std::stop_token)> work, background_job::steps then);
    main_frame& frame() { return frame_; }
    background_job& job() { return job_; }
    // A control after the gauge, in creation and tab order.
    void add(wxWindow* control, int stretch = 1) { row_.add(control, stretch); }
    // Closes the screen, which hands the focus on (screen_stack::close_handing_over), then
    // runs `after` over the screen beneath.
    void close_then(const std::function<void()>& after);

private:
    main_frame& frame_;
    screen_row row_;
    focusable_gauge* gauge_;
    background_job job_;
};

}  // namespace quillet::ui
