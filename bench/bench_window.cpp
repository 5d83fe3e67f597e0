// The main window's recurring work with 1,000 feeds: a heartbeat tick that finds
// nothing to do, a tick while ten checks finish, and a tree redraw after one rename.
// Each figure is the window thread's CPU time for the work and for what GTK defers
// after it (measuring rows, layout, drawing). Run under xvfb-run.
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "filed_record.h"
#include "no_dialogs.h"
#include "temp_home.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/main/main_screen.h"
#include "wx_app.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <ctime>
#include <functional>
#include <memory>

using namespace quillet;
namespace qt = quillet::testing;

namespace {

constexpr int kFeeds = 1000;
constexpr int kChecksPerTick = 10;

std::string feed_key(int i) { return "http://example.com/feed/" + std::to_string(i); }

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Lets the window thread's loop run for a while and then until nothing is pending, so
// GTK's deferred measuring, layout and drawing (the frame clock paints at 60 Hz) happen.
void run_deferred_work() {
    bool over = false;
    g_timeout_add(50, [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
    }, &over);
    while (!over) g_main_context_iteration(nullptr, TRUE);
    for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// The window thread's CPU time for `work` and everything GTK does after it.
void time_with_deferred_work(benchmark::State& state, const std::function<void()>& work) {
    const double start = thread_cpu_seconds();
    work();
    run_deferred_work();
    state.SetIterationTime(thread_cpu_seconds() - start);
}

// A main window over kFeeds loaded feeds in ten categories, none of them due.
struct window_with_feeds {
    bench::fail_on_dialogs unattended;
    qt::TempHome home;
    app_state app;
    std::shared_ptr<const parsed_feed> parse;
    ui::main_frame* frame = nullptr;

    window_with_feeds() {
        app.settings.update([&](user_settings& s) {
            s.save_path = (home.documents() / "rss data").string();
            s.play_load_complete_sound = false;
            s.feed_updated_sound = "none";
            s.feed_checked_sound = "none";
        });
        auto p = std::make_shared<parsed_feed>();
        p->status = 200;
        parse = p;
        for (int i = 0; i < kFeeds; ++i) {
            app.feeds.put(bench::filed_record(feed_key(i), "Feed number " + std::to_string(i),
                                              "category " + std::to_string(i % 10), parse));
        }
        frame = new ui::main_frame(app, "Window benchmark");
        while (app.workers.running() > 0) qt::pump_for(5);  // the loader finds every parse in memory
        qt::pump_for(50);
        app.events.take_all();
        frame->pulse().stop();  // only the benchmark beats
    }
    ~window_with_feeds() {
        frame->Destroy();
        qt::pump_for(20);
    }
};

void BM_HeartbeatTickWithNothingToDo(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_feeds w;
    for (auto _ : state) time_with_deferred_work(state, [&] { w.frame->pulse().beat(); });
}
BENCHMARK(BM_HeartbeatTickWithNothingToDo)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// Every feed is being checked, as in the first cycle after start; each tick ten checks
// end, with news (news:1, so the recent list is drawn again) or without. With moved:1
// their feeds move between their category and "error" (a parse arrives or is gone),
// the worst case for the tree; with moved:0 they stay where they are, as most do. The
// ten of the tick before are being checked again.
void BM_HeartbeatTickWhileTenChecksFinish(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_feeds w;
    for (const auto& key : w.app.feeds.keys())
        w.app.feeds.update(key, [](feed_record& r) { r.check_running = true; });
    w.frame->pulse().beat();
    run_deferred_work();
    int batch = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChecksPerTick; ++i)
            w.app.feeds.update(feed_key(batch * kChecksPerTick + i), [](feed_record& r) { r.check_running = true; });
        batch = (batch + 1) % (kFeeds / kChecksPerTick);
        for (int i = 0; i < kChecksPerTick; ++i) {
            check_event ended;
            ended.what = state.range(0) ? check_event::kind::news : check_event::kind::checked;
            w.app.feeds.update(feed_key(batch * kChecksPerTick + i), [&](feed_record& r) {
                if (state.range(1)) r.feed = r.feed ? nullptr : w.parse;
                r.check_running = false;
                r.unseen = true;
                ended.feed_key = r.key;
                ended.feed_name = r.display_name;
                ended.category = r.category.value_or("");
            });
            ended.channel_title = ended.feed_name;
            ended.entry_title = "Newest entry";
            w.app.events.push(std::move(ended));
        }
        time_with_deferred_work(state, [&] { w.frame->pulse().beat(); });
    }
}
BENCHMARK(BM_HeartbeatTickWhileTenChecksFinish)
    ->ArgNames({"news", "moved"})
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_TreeRedrawAfterOneRename(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_feeds w;
    bool renamed = false;
    for (auto _ : state) {
        renamed = !renamed;  // one label changes, so the tree is drawn again
        w.app.feeds.update(feed_key(0), [&](feed_record& r) { r.display_name = renamed ? "Renamed feed" : "Feed number 0"; });
        time_with_deferred_work(state, [&] { w.frame->home().redraw_tree(); });
    }
}
BENCHMARK(BM_TreeRedrawAfterOneRename)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
