/*
 * Does the main window's regular work once a second. The timer runs beat(), which wraps tick() so
 * that an exception ends up in the error log and the next beat still comes. tick() first answers a
 * second start, then starts due checks, takes the queued check events, redraws only what they
 * changed and finally writes the status line from all feeds.
 */
#include "ui/heartbeat.h"

#include "core/engine/check_engine.h"
#include "core/engine/news.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "core/state/error_log.h"
#include "core/text/scope_guard.h"
#include "core/view/status_line.h"
#include "platform/gui/desktop.h"
#include "ui/main_frame.h"
#include "ui/screens/main/main_screen.h"

#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace quillet::ui {

std::string next_check_clock(double now, double next_check_in_ms) {
    // The cast drops the fraction: a now of 1000.7 with 1500 ms to go gives 1002.2, shown as
    // second 1002.
    const auto when = static_cast<std::time_t>(now + next_check_in_ms / 1000);
    std::tm t{};
    localtime_r(&when, &t);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &t);
    return clock;
}

heartbeat::heartbeat(main_frame& frame) : frame_(frame), timer_(&frame) {
    // Bound by the timer's own identifier, so other timers that report to the frame do not cause a
    // beat.
    frame.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { beat(); }, timer_.GetId());
}

heartbeat::~heartbeat() { timer_.Stop(); }

void heartbeat::start() { timer_.Start(1000); }

void heartbeat::stop() { timer_.Stop(); }

void heartbeat::beat() {
    // Stopped while the beat runs, so a slow beat, or one that lets the event loop run, is not
    // entered a second time. The next second is counted from its end.
    timer_.Stop();
    const scope_guard again([this] { timer_.Start(1000); });
    try {
        tick();
    } catch (const std::exception& e) {
        error_log::record("ERROR", e.what());
    } catch (...) {
        error_log::record("ERROR", "The heartbeat failed.");
    }
}

void heartbeat::take_over_from_second_start() {
    const fs::path& check_file = frame_.state().run.check_file;
    std::error_code ec;
    if (check_file.empty() || !fs::exists(check_file, ec)) return;
    // Removed before the window is shown, so one request is answered once. The error code keeps a
    // file system failure from throwing.
    fs::remove(check_file, ec);
    frame_.show_again();
}

// Empties the event queue and sums it up for tick(). A loaded cache sets only `any`, so it redraws
// the tree but not the recent list.
heartbeat::taken_events heartbeat::take_check_events() {
    app_state& state = frame_.state();
    const auto events = state.events.take_all();
    taken_events taken{.any = !events.empty()};
    for (const auto& event : events) {
        if (event.what == check_event::kind::cache_loaded) {
            if (state.settings.get(&user_settings::play_load_complete_sound)) state.sounds.play_cue("loadcomplete.ogg");
            continue;
        }
        taken.started = taken.started || event.what == check_event::kind::started;
        if (event.what != check_event::kind::news) continue;
        taken.news = true;
        // take_news changes the settings inside the update and answers what to show and play; that
        // happens after the update has returned.
        const news_response response = state.settings.update([&](user_settings& s) { return take_news(s, event); });
        if (response.notification) {
            // The click handler gets its own copy of the link, as it can run after the response is
            // gone.
            const std::string link = response.notification->link;
            platform::notify(response.notification->title, response.notification->text, "Feed home Page.",
                             [link] { platform::open_address(link); });
        }
        if (response.sound) state.sounds.play_cue(*response.sound);
    }
    return taken;
}

void heartbeat::tick() {
    take_over_from_second_start();
    app_state& state = frame_.state();
    main_screen& home = frame_.home();
    // One reading of the clock serves the whole beat, so due checks and the status text agree on
    // the time.
    const double now = epoch_seconds();
    state.checks.start_due(now);
    const taken_events taken = take_check_events();
    if (taken.any) home.redraw_tree();
    // Only news changes the recent list; drawing it puts the reader on its newest row.
    if (taken.news) home.redraw_recent_changes();
    // One cue a beat however many checks began since the last one.
    if (taken.started) {
        const std::string sound = state.settings.get(&user_settings::feed_checked_sound);
        if (sound != "none") state.sounds.play_cue(sound);
    }
    std::vector<view::feed_glance> feeds;
    feeds.reserve(state.feeds.size());
    state.feeds.for_each([&](const feed_record& r) { feeds.push_back(view::glance(r)); });
    // Held at zero or above, because a negative count such as -1 would turn into a huge unsigned
    // number.
    const auto loading = static_cast<std::size_t>(std::max(0, state.feeds_left_to_load.load()));
    const long long default_interval = state.settings.get(&user_settings::check_interval);
    // The clock is passed as a function, so the next check is worked out only if the text asks for
    // it.
    home.set_status(view::status_text(feeds, now, loading, [&] {
        return next_check_clock(now, next_check_in_ms(state.feeds, default_interval));
    }));
}

}  // namespace quillet::ui
