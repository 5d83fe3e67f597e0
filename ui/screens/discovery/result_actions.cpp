/*
 * Takes a feed address found by a search and either subscribes to it or fetches it to show its
 * information. Both paths go through accepted() first, so a refused address ends in a warning
 * before any work starts. The information path then fetches inside run_while_busy and opens the
 * screen from the follow-up.
 */
#include "ui/screens/discovery/result_actions.h"

#include "core/engine/feed_address.h"
#include "core/engine/fetch.h"
#include "core/state/app_state.h"
#include "ui/main_frame.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"
#include "ui/screens/feeds/subscribe_progress_screen.h"

#include <memory>

namespace quillet::ui {

namespace {
// An empty refusal means the address passed; any other text is the reason shown to the user.
bool accepted(main_frame& frame, const std::string& address) {
    const checked_address checked = check_feed_address(address);
    if (checked.refusal.empty()) return true;
    frame.tell("Warning.", wxString::FromUTF8(checked.refusal));
    return false;
}
}  // namespace

void subscribe_to_result(main_frame& frame, const std::string& address, std::function<void()> back) {
    if (!accepted(frame, address)) return;
    // The subscribe_result is not looked at, so `back` is called whatever the outcome it reports.
    start_subscribing(frame, {address, std::nullopt, std::nullopt},
                      [back = std::move(back)](const subscribe_result&) { back(); });
}

void show_result_information(main_frame& frame, const std::string& address) {
    if (!accepted(frame, address)) return;
    feed_fetch what;
    // The fetch uses the address that the check hands back, not the text that was passed in.
    what.url = check_feed_address(address).address;
    what.version = frame.state().run.version;
    // The work holds its own copy of the request and is mutable because the stop token can only be
    // filled in once the work is called.
    run_while_busy(frame, kLoading, [&frame, what](std::stop_token stop) mutable -> busy_screen::then {
        what.stop = stop;
        // The shared pointer lets the follow-up be copied without copying the whole parsed feed.
        auto feed = std::make_shared<const parsed_feed>(fetch_feed(what).feed);
        return [&frame, feed] { frame.screens().open<feed_info_screen>(frame, *feed); };
    });
}

}  // namespace quillet::ui
