/*
 * Upgrades the feed store on a worker behind a gauge and then calls the callback it was given,
 * whether the work finished or failed. The constructor only queues the start; the queued call
 * shows the notice and launches the job. From then on the worker writes the atomics in shared_job
 * and the ticks read them to move the gauge.
 */
#include "ui/screens/exchange/store_upgrade_screen.h"

#include "core/exchange/store_upgrade.h"
#include "core/state/app_state.h"
#include "ui/main_frame.h"

#include <algorithm>
#include <atomic>

namespace quillet::ui {

// The worker's place in its list and the list's length.
struct store_upgrade_screen::shared_job {
    std::atomic<std::size_t> position{0};
    std::atomic<std::size_t> total{0};
};

namespace {
const char* kUpgradeNotice =
    "Some of your feeds seem to be running on the 3.5 format. With version 3.6 comes a whole new way of doing "
    "things. I'm just going to upgrade your feeds for you now. This could take a couple minutes but should result "
    "in a lot faster load times in future compared to 3.5 and before. Grab a coffee while you wait.";
}  // namespace

store_upgrade_screen::store_upgrade_screen(main_frame& frame, std::function<void()> when_done)
    : progress_screen(frame, "Fixing Feeds.", "Progress of fixing.",
                      std::chrono::milliseconds(500)),
      shared_(std::make_shared<shared_job>()),
      when_done_(std::move(when_done)) {
    // The feed count serves as the total while the work runs; the value upgrade_store returns
    // replaces it at the end.
    shared_->total = frame.state().feeds.size();
    // Once the window is up: the notice first, then the work.
    frame.CallAfter([this] {
        if (this->frame().screens().is_open(this)) this->frame().guarded([this] { start_worker(); });
    });
}

void store_upgrade_screen::start_worker() {
    frame().tell("OOPS!", kUpgradeNotice);
    app_state& state = frame().state();
    // The work holds its own reference to the counters, so they last as long as it does. The app
    // state is only referenced and has to outlive the job.
    start("Quillet upgrade",
          [&state, shared = shared_](std::stop_token stop) { shared->total = upgrade_store(state, stop, shared->position); },
          {.tick = [this] { show_progress(); },
           .done = [this] { close_then(when_done_); },
           .failed = [this](const std::string& what) { give_up(what); }});
}

// The main screen comes all the same: records left as they were still load.
void store_upgrade_screen::give_up(const std::string& what) {
    // The closing lambda uses these locals instead of members, so it does not depend on this
    // screen still existing once it has closed.
    main_frame& window = frame();
    const auto done = when_done_;
    close_then([&] {
        window.tell("Error!", wxString::FromUTF8(what));
        if (done) done();
    });
}

void store_upgrade_screen::show_progress() {
    const std::size_t total = shared_->total.load();
    // A total of 0 would divide by zero, so the gauge then stays as it is. Position 30 of 120
    // gives 3000 / 120 = 25, and the cap holds a position past the total at 100.
    if (total > 0) gauge().show_value(static_cast<int>(std::min<std::size_t>(shared_->position.load() * 100 / total, 100)));
}

}  // namespace quillet::ui
