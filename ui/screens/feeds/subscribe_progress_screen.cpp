/*
 * Runs a subscribe or change request on a worker behind a gauge and passes the outcome to whoever
 * asked. The two start functions wrap their request as work and open the screen, which launches
 * the job from its constructor. Completion and failure go through report, which tells the user,
 * and then finish; a cancel goes to finish directly. finish closes the screen and calls back only
 * if the opener is still open.
 */
#include "ui/screens/feeds/subscribe_progress_screen.h"

#include "core/state/app_state.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/focusable_gauge.h"

#include <memory>

namespace quillet::ui {

namespace {
// Looks at the top screen only. Changing a subscription counts as well, since it opens the same
// kind of screen.
bool adding(main_frame& frame) { return dynamic_cast<subscribe_progress_screen*>(frame.screens().top()) != nullptr; }
}  // namespace

bool start_subscribing(main_frame& frame, subscription_request request, subscribe_finish finish) {
    // A refused start returns false and never calls finish, so a caller that waits for the
    // callback has to look at the result.
    if (adding(frame)) return false;
    app_state& state = frame.state();
    // The request is moved into the work, which may run long after this function has returned. The
    // state is only referenced and has to outlive the job.
    frame.screens().open<subscribe_progress_screen>(
        frame,
        [&state, request = std::move(request)](std::stop_token stop, subscribe_progress& progress) {
            return subscribe(state.store, state.run.version, request, stop, &progress);
        },
        std::move(finish));
    return true;
}

bool start_changing_subscription(main_frame& frame, std::string key, subscription_request request,
                                 subscribe_finish finish) {
    if (adding(frame)) return false;
    app_state& state = frame.state();
    frame.screens().open<subscribe_progress_screen>(
        frame,
        [&state, key = std::move(key), request = std::move(request)](std::stop_token stop,
                                                                       subscribe_progress& progress) {
            return change_subscription(state.store, state.run.version, key, request, stop, &progress);
        },
        std::move(finish));
    return true;
}

// opener_ is whichever screen is on top while this one is being constructed, so it has to be read
// here, before this screen takes that place.
subscribe_progress_screen::subscribe_progress_screen(main_frame& frame, work run, subscribe_finish finish)
    : progress_screen(frame, "Downloading and processing feed.", "Process Progress"),
      opener_(frame.screens().top()),
      finish_(std::move(finish)) {
    // The worker owns what it shares with the ticks: the progress and the result.
    auto progress = std::make_shared<subscribe_progress>(0);
    // A plain object is enough for the result: it is read only in done, after the work has
    // returned. The progress is read while the work still runs.
    auto result = std::make_shared<subscribe_result>();
    start(
        "Quillet add feed",
        [progress, result, run = std::move(run)](std::stop_token stop) { *result = run(stop, *progress); },
        {.tick = [this, progress] { gauge().show_value(progress->load()); },
         .done = [this, result] { report(*result); },
         .failed = [this](const std::string& what) { report({subscribe_outcome::failed, {}, {}, what}); }});
}

// Skips report, so a stop brings neither sound nor message. The opener hears of it as stopped,
// with an empty key.
void subscribe_progress_screen::cancel() {
    job().cancel();
    finish({subscribe_outcome::stopped, {}, {}, {}});
}

void subscribe_progress_screen::report(const subscribe_result& result) {
    if (result.outcome == subscribe_outcome::filed) frame().state().sounds.play_cue("tada.ogg");
    else if (!result.message.empty()) frame().tell("Warning.", wxString::FromUTF8(result.message));
    finish(result);
}

// The screen closes before the opener hears of it, so the opener may close in turn.
void subscribe_progress_screen::finish(const subscribe_result& result) {
    // Closing can destroy this screen together with its callback and the job that may own the
    // result, so the lambda works from copies.
    const subscribe_finish told = finish_;
    // The opener may have closed while the work ran, so its pointer is only compared here and not
    // followed.
    const bool opener_open = frame().screens().is_open(opener_);
    const subscribe_result kept = result;
    main_frame& window = frame();
    window.pulse().start();
    close_then([&] {
        if (opener_open) {
            if (told) told(kept);
            return;
        }
        // With the opener gone its callback is not called, as it may refer to it: those of the add
        // and edit forms capture the form itself. The main screen is shown instead, and a feed is
        // selected only when the result names one.
        window.screens().close_to_bottom();
        if (!kept.key.empty()) window.home().select_feed(kept.key);
    });
}

}  // namespace quillet::ui
