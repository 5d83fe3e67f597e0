// The screen that waits while a feed is added or changed on a worker: a gauge of how
// far it went, Escape to give up. When the work ends it tells the user what went
// wrong (or plays the sound of a new feed), closes, and hands the result to the
// screen that started it, which is on top again.
#pragma once

#include "core/engine/subscribe.h"
#include "ui/screen_stack.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/repeating_timer.h"

#include <wx/gauge.h>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace quillet::ui {

class main_frame;

// What the starting screen does with the result once it is on top again.
using subscribe_finish = std::function<void(const subscribe_result&)>;

// Adds a feed behind the progress screen. False, and nothing starts, while another
// add or change runs.
bool start_subscribing(main_frame& frame, subscription_request request, subscribe_finish finish);
// Points the feed filed under `key` at the request's address and login, the same way.
bool start_changing_subscription(main_frame& frame, std::string key, subscription_request request,
                                 subscribe_finish finish);

class subscribe_progress_screen : public screen {
public:
    using work = std::function<subscribe_result(std::stop_token, subscribe_progress&)>;

    subscribe_progress_screen(main_frame& frame, work job, subscribe_finish finish);
    ~subscribe_progress_screen() override;

    void go_back() override { cancel(); }
    wxWindow* first_focus() override { return gauge_; }

    wxGauge& gauge() { return *gauge_; }
    // Asks the worker to stop and goes back; whatever it still finishes is not reported.
    void cancel();

private:
    struct shared_job;

    void tick();
    void finish(const subscribe_result& result);

    main_frame& frame_;
    screen* opener_;
    std::shared_ptr<shared_job> job_;
    subscribe_finish finish_;
    focusable_gauge* gauge_;
    repeating_timer timer_;
};

}  // namespace quillet::ui
