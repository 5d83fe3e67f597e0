// The screen that waits while a feed is added or changed on a worker: a gauge of how
// far it went, Escape to give up. When the work ends it tells the user what went
// wrong (an error of the work too) (or plays the sound of a new feed), closes, and hands the result to the
// screen that started it, which is on top again.
#pragma once

#include "core/engine/subscribe.h"
#include "ui/progress_screen.h"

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

class subscribe_progress_screen : public progress_screen {
public:
    using work = std::function<subscribe_result(std::stop_token, subscribe_progress&)>;

    subscribe_progress_screen(main_frame& frame, work run, subscribe_finish finish);

    // Asks the worker to stop and goes back; whatever it still finishes is not reported.
    void cancel() override;

private:
    void report(const subscribe_result& result);
    void finish(const subscribe_result& result);

    screen* opener_;
    subscribe_finish finish_;
};

}  // namespace quillet::ui
