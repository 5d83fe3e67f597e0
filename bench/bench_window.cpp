// The main window's recurring work with 1,000 feeds: one heartbeat tick that finds
// nothing to do, and one full redraw of the feed tree. Run under xvfb-run.
#include "core/wxf.h"
#include "core/wxg.h"
#include "temp_home.h"
#include "window/wxe.h"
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
    Mywin* frame = nullptr;

    window_with_feeds() {
        g.reset_defaults();
        g.with_settings([&](settings& s) {
            s.savepath = (home.documents() / "rss data").string();
            s.playdfinish = false;
        });
        auto parse = std::make_shared<parsed_feed>();
        parse->status = 200;
        for (int i = 0; i < kFeeds; ++i) {
            feed_record r;
            r.key = "http://example.com/feed/" + std::to_string(i);
            r.show_as = "Feed number " + std::to_string(i);
            r.title = r.show_as;
            r.type = "category " + std::to_string(i % 10);
            r.last_check = wxf::now() + 3600;
            r.feed = parse;
            g.feeds.put(std::move(r));
        }
        frame = new Mywin("Window benchmark");
        while (g.live_workers.load() > 0) qt::pump_for(5);  // the loader finds every parse in memory
        qt::pump_for(50);
        g.refresh = 0;
    }
    ~window_with_feeds() {
        frame->Destroy();
        qt::pump_for(20);
    }
};

void BM_HeartbeatTickWithNothingToDo(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_feeds w;
    wxTimerEvent tick(*w.frame->time_timer);
    for (auto _ : state) w.frame->is_ready(tick);
}
BENCHMARK(BM_HeartbeatTickWithNothingToDo)->Unit(benchmark::kMicrosecond);

void BM_FullTreeRedraw(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_feeds w;
    bool renamed = false;
    for (auto _ : state) {
        state.PauseTiming();
        renamed = !renamed;  // a changed layout, so the tree is drawn anew
        g.feeds.update("http://example.com/feed/0",
                       [&](feed_record& r) { r.show_as = renamed ? "Renamed feed" : "Feed number 0"; });
        state.ResumeTiming();
        w.frame->fillfeeds();
    }
}
BENCHMARK(BM_FullTreeRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
