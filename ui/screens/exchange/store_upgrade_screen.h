// The screen shown at start, before the main screen exists, while records of older
// versions are upgraded on a worker: "Fixing Feeds." and a gauge. When the worker is
// done it hands over to the main screen.
#pragma once

#include "ui/progress_screen.h"

#include <functional>
#include <memory>
#include <string>

namespace quillet::ui {

class store_upgrade_screen : public progress_screen {
public:
    // `when_done` runs once the upgrade has ended and the screen has closed.
    store_upgrade_screen(main_frame& frame, std::function<void()> when_done);

private:
    struct shared_job;

    void start_worker();
    void show_progress();
    void give_up(const std::string& what);

    std::shared_ptr<shared_job> shared_;
    std::function<void()> when_done_;
};

}  // namespace quillet::ui
