// The feed engine over the benchmark corpus, served on loopback: one cold check cycle
// of its 1,000 feeds as the heartbeat drives it (every due feed offered again and again
// while at most ten checks run), and the start-up load of those 1,000 cached feeds.
// Peak memory is the process's high-water mark during the benchmark; run one benchmark
// per process (--benchmark_filter) for figures that no earlier one has touched.
#include "checked_corpus.h"
#include "core/engine/cached_feed_loader.h"
#include "core/state/app_state.h"
#include "core/store/feed_store.h"
#include "platform/allocator.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

using namespace quillet;

namespace {

// CPU seconds of every thread of the process (the server's included) so far: the wall
// time depends on what else the machine runs.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_ColdCheckCycle(benchmark::State& state) {
    platform::tune_allocator();  // as the program runs
    const auto* c = bench::corpus();
    if (!c) return state.SkipWithError("../shared/bench is not present");
    testing::TempHome home;
    testing::LoopbackServer server;
    bench::serve_corpus(server, *c);
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::error_code ec;
            std::filesystem::remove_all(home.documents() / "rss data", ec);
        }
        auto app = std::make_unique<app_state>();
        bench::use_save_path(*app, home);
        bench::add_corpus_feeds(*app, server, *c);
        bench::reset_peak_rss();
        const double cpu_before = process_cpu_seconds();
        state.ResumeTiming();
        bench::run_check_cycle(*app);
        state.PauseTiming();
        cpu += process_cpu_seconds() - cpu_before;
        peak = std::max(peak, bench::peak_rss_mib());
        app.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peak;
    state.counters["process_cpu_s"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ColdCheckCycle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What the program holds after start-up: every record read from its folder, then every
// cached parse loaded by the background loader.
void BM_StartupLoad(benchmark::State& state) {
    platform::tune_allocator();  // as the program runs
    const auto* c = bench::corpus();
    if (!c) return state.SkipWithError("../shared/bench is not present");
    testing::TempHome home;
    bench::store_checked_corpus(home, *c);
    double peak = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::reset_peak_rss();
        state.ResumeTiming();
        auto app = std::make_unique<app_state>();
        bench::use_save_path(*app, home);
        for (auto& r : load_feed_folders(app->save_path())) app->feeds.put(std::move(r));
        start_cached_feed_loader(*app);
        app->workers.wait_until_idle(std::chrono::minutes(5));
        state.PauseTiming();
        peak = std::max(peak, bench::peak_rss_mib());
        after = bench::rss_mib();
        std::size_t loaded = 0;
        app->feeds.for_each([&](const feed_record& r) { loaded += r.feed ? 1 : 0; });
        if (loaded != c->feeds.size()) state.SkipWithError("not every cached feed was loaded");
        app.reset();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peak;
    state.counters["rss_after_MiB"] = after;
}
BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
