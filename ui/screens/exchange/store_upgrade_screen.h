// The screen shown at start, before the main screen exists, while records of older
// versions are upgraded on a worker: "Fixing Feeds." and a gauge. When the worker is
// done it hands over to the main screen.
#pragma once

#include "ui/screen_stack.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/repeating_timer.h"

#include <wx/gauge.h>

#include <functional>
#include <memory>

namespace quillet::ui {

class main_frame;

class store_upgrade_screen : public screen {
public:
    // `when_done` runs once the upgrade has ended and the screen has closed.
    store_upgrade_screen(main_frame& frame, std::function<void()> when_done);
    ~store_upgrade_screen() override;

    wxWindow* first_focus() override { return gauge_; }
    wxGauge& gauge() { return *gauge_; }

private:
    struct shared_job;

    void start_worker();
    void tick();

    main_frame& frame_;
    std::shared_ptr<shared_job> job_;
    std::function<void()> when_done_;
    focusable_gauge* gauge_;
    repeating_timer timer_;
};

}  // namespace quillet::ui
