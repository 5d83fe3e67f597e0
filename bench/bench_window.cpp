// The main window's recurring work with 1,000 feeds: one heartbeat tick that finds
// nothing to do, and one full redraw of the feed tree. Run under xvfb-run.
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "temp_home.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/main/main_screen.h"
#include "wx_app.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace quillet;
namespace qt = quillet::testing;

namespace {

constexpr int kFeeds = 1000;

// A main window over kFeeds loaded feeds in ten categories, none of them due.
struct window_with_feeds {
    qt::TempHome home;
    app_state app;
    ui::main_frame* frame = nullptr;

    window_with_feeds() {
        app.settings.update([&](user_settings& s) {
            s.save_path = (home.documents() / "rss data").string();
            s.play_load_complete_sound = false;
        });
        auto parse = std::make_shared<parsed_feed>();
        parse->status = 200;
        for (int i = 0; i < kFeeds; ++i) {
            feed_record r;
            r.key = "http://example.com/feed/" + std::to_string(i);
            r.display_name = "Feed number " + std::to_string(i);
            r.folder_title = r.display_name;
            r.category = "category " + std::to_string(i % 10);
            r.newest_entry_title = "Newest";
            r.next_check_due = epoch_seconds() + 3600;
            r.feed = parse;
            app.feeds.put(std::move(r));
        }
        frame = new ui::main_frame(app, "Window benchmark");
        while (app.workers.running() > 0) qt::pump_for(5);  // the loader finds every parse in memory
        qt::pump_for(50);
        app.events.take_all();
    }
    ~window_with_feeds() {
        frame->Destroy();
        qt::pump_for(20);
    }
};

void BM_HeartbeatTickWithNothingToDo(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_feeds w;
    for (auto _ : state) w.frame->pulse().beat();
}
BENCHMARK(BM_HeartbeatTickWithNothingToDo)->Unit(benchmark::kMicrosecond);

void BM_FullTreeRedraw(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_feeds w;
    bool renamed = false;
    for (auto _ : state) {
        state.PauseTiming();
        renamed = !renamed;  // a changed layout, so the tree is drawn anew
        w.app.feeds.update("http://example.com/feed/0",
                           [&](feed_record& r) { r.display_name = renamed ? "Renamed feed" : "Feed number 0"; });
        state.ResumeTiming();
        w.frame->home().redraw_tree();
    }
}
BENCHMARK(BM_FullTreeRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
