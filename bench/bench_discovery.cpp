// The podcast directory's results list: 1,000 records listed after a query, and listed
// again when the search screen reopens. Run under xvfb-run.
#include "core/state/app_state.h"
#include "no_dialogs.h"
#include "temp_home.h"
#include "ui/main_frame.h"
#include "ui/screens/discovery/directory_search_screen.h"
#include "ui/widgets/keyed_list.h"
#include "wx_app.h"

#include <benchmark/benchmark.h>

using namespace quillet;
namespace qt = quillet::testing;

namespace {

// Two benchmarks time the directory search screen inside a real main frame. One hands a fresh set
// of records to a screen that stays open; the other puts the records in the app state first and
// times opening the screen. Both start wx before they build a search_window, which owns the app
// state and the frame.
constexpr int kResults = 1000;

std::vector<discovery::directory_result> directory_results() {
    std::vector<discovery::directory_result> out;
    for (int i = 0; i < kResults; ++i) {
        discovery::directory_result r;
        r.title = "Podcast number " + std::to_string(i) + " about things worth hearing";
        r.author = "Author " + std::to_string(i);
        r.url = "https://example.org/feed/" + std::to_string(i);
        r.description = "What podcast " + std::to_string(i) + " is about.";
        r.id = i;
        out.push_back(std::move(r));
    }
    return out;
}

struct search_window {
    bench::fail_on_dialogs unattended;
    qt::TempHome home;
    app_state app;
    ui::main_frame* frame = nullptr;

    search_window() {
        app.settings.update([&](user_settings& s) {
            s.save_path = (home.documents() / "rss data").string();
            s.play_load_complete_sound = false;
        });
        frame = new ui::main_frame(app, "Discovery benchmark");
        while (app.workers.running() > 0) qt::pump_for(5);
    }
    ~search_window() {
        // Destroy() on a top-level window defers the deletion, so events are pumped here, while
        // app and home, destroyed after this body, still exist.
        frame->Destroy();
        qt::pump_for(20);
    }
};

void BM_ResultsOfAQueryFillTheList(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    search_window w;
    auto& screen = w.frame->screens().open<ui::directory_search_screen>(*w.frame);
    const auto results = directory_results();
    for (auto _ : state) {
        // show_results() is given the vector by move, so each pass needs its own copy, made off
        // the clock.
        state.PauseTiming();
        auto found = results;
        state.ResumeTiming();
        screen.show_results(std::move(found), "things");
    }
    // Every pass lists 1,000 records, so the count holds only if a new listing replaces the last;
    // appending would give 2,000 after two passes.
    if (screen.results().row_count() != kResults) state.SkipWithError("the list is not full");
}
BENCHMARK(BM_ResultsOfAQueryFillTheList)->Unit(benchmark::kMillisecond);

void BM_ReopenedScreenListsTheResults(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    search_window w;
    w.app.search_results.directory = directory_results();
    for (auto _ : state) {
        auto& screen = w.frame->screens().open<ui::directory_search_screen>(*w.frame);
        state.PauseTiming();
        // Closing is untimed, and lets the next pass open the screen again instead of meeting one
        // still open.
        w.frame->screens().close(screen);
        qt::pump_for(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReopenedScreenListsTheResults)->Unit(benchmark::kMillisecond);

}  // namespace
