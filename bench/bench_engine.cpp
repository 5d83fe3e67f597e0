// The feed engine over the benchmark corpus, served on loopback: one cold check cycle
// of its 1,000 due feeds as the program runs it (the heartbeat's hand-over once a second,
// each ended check starting the next, at most ten at once), from the due moment to the
// last result filed; a second cycle over the same unchanged feeds; and the start-up load
// of those 1,000 cached feeds.
// The feeds are served by a process of its own, as nginx serves static files (validators
// and 304), so the CPU and memory figures are the program's alone. Peak memory is the
// process's high-water mark during the benchmark; run one benchmark per process
// (--benchmark_filter) for figures that no earlier one has touched.
#include "checked_corpus.h"
#include "core/engine/cached_feed_loader.h"
#include "core/state/app_state.h"
#include "core/store/feed_store.h"
#include "platform/allocator.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>

using namespace quillet;

namespace {

// CPU seconds of every thread of the process so far: the wall time depends on what else
// the machine runs.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of the threads whose name starts with `prefix`, the checks' workers, and
// the kernel's part of them (the file system's and the network's work).
struct thread_cpu {
    double total = 0, kernel = 0;
};
thread_cpu threads_cpu_seconds(const std::string& prefix) {
    double user_ticks = 0, kernel_ticks = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const std::string stat = bench::read_whole_file(task.path() / "stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (stat.compare(open + 1, prefix.size(), prefix) != 0) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 13; ++i) rest >> field;  // up to minflt..cmajflt
        double utime = 0, stime = 0;
        rest >> utime >> stime;
        user_ticks += utime;
        kernel_ticks += stime;
    }
    const auto ticks_per_s = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {(user_ticks + kernel_ticks) / ticks_per_s, kernel_ticks / ticks_per_s};
}

// The inode of every cached parse: a save writes a new file and renames it into place.
std::map<std::string, ino_t> feed_files(const std::filesystem::path& save_path) {
    std::map<std::string, ino_t> out;
    std::error_code ec;
    for (const auto& folder : std::filesystem::directory_iterator(save_path, ec)) {
        struct stat st {};
        if (::stat((folder.path() / "feed.dat").c_str(), &st) == 0) out[folder.path().filename().string()] = st.st_ino;
    }
    return out;
}

std::size_t rewritten(const std::map<std::string, ino_t>& before, const std::map<std::string, ino_t>& after) {
    std::size_t n = 0;
    for (const auto& [name, ino] : after) n += before.count(name) && before.at(name) == ino ? 0 : 1;
    return n;
}

// One timed cycle over every feed of a fresh state; `second` runs an untimed cold cycle
// first, so the timed one meets the same unchanged feeds again.
void check_cycle(benchmark::State& state, bool second) {
    platform::tune_allocator();  // as the program runs
    const auto* c = bench::corpus();
    if (!c) return state.SkipWithError("../shared/bench is not present");
    testing::TempHome home;
    bench::corpus_server server(*c);
    bench::server_load& load = server.load();
    double peak = 0, cpu = 0, cold_cpu = 0, checks_cpu = 0, checks_kernel = 0, cold_checks_cpu = 0;
    std::size_t saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::error_code ec;
            std::filesystem::remove_all(home.documents() / "rss data", ec);
        }
        auto app = std::make_unique<app_state>();
        bench::use_save_path(*app, home);
        bench::add_corpus_feeds(*app, server, *c);
        if (second) {
            const double cold_before = process_cpu_seconds();
            const double cold_checks_before = threads_cpu_seconds("Quillet rSS").total;
            bench::run_check_cycle(*app);
            cold_cpu += process_cpu_seconds() - cold_before;
            cold_checks_cpu += threads_cpu_seconds("Quillet rSS").total - cold_checks_before;
            bench::make_all_due(*app);
        }
        const auto files_before = feed_files(app->save_path());
        load.most = 0;
        bench::reset_peak_rss();
        const double cpu_before = process_cpu_seconds();
        const thread_cpu checks_before = threads_cpu_seconds("Quillet rSS");
        state.ResumeTiming();
        bench::run_check_cycle(*app);
        state.PauseTiming();
        cpu += process_cpu_seconds() - cpu_before;
        const thread_cpu checks_after = threads_cpu_seconds("Quillet rSS");
        checks_cpu += checks_after.total - checks_before.total;
        checks_kernel += checks_after.kernel - checks_before.kernel;
        peak = std::max(peak, bench::peak_rss_mib());
        saved += rewritten(files_before, feed_files(app->save_path()));
        app.reset();
        state.ResumeTiming();
    }
    const auto per_cycle = [&](double v) { return v / static_cast<double>(state.iterations()); };
    state.counters["peak_rss_MiB"] = peak;
    state.counters["process_cpu_s"] = per_cycle(cpu);
    state.counters["checks_cpu_s"] = per_cycle(checks_cpu);
    state.counters["checks_kernel_cpu_s"] = per_cycle(checks_kernel);
    state.counters["most_at_once"] = load.most.load();
    state.counters["feed_dat_written"] = per_cycle(static_cast<double>(saved));
    if (second) {
        state.counters["cold_cpu_s"] = per_cycle(cold_cpu);
        state.counters["cpu_of_cold"] = cold_cpu > 0 ? cpu / cold_cpu : 0;
        state.counters["cold_checks_cpu_s"] = per_cycle(cold_checks_cpu);
        state.counters["checks_cpu_of_cold"] = cold_checks_cpu > 0 ? checks_cpu / cold_checks_cpu : 0;
    }
}

void BM_ColdCheckCycle(benchmark::State& state) { check_cycle(state, false); }
BENCHMARK(BM_ColdCheckCycle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_UnchangedCheckCycle(benchmark::State& state) { check_cycle(state, true); }
BENCHMARK(BM_UnchangedCheckCycle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
        start_cached_feed_loader(app->checks, app->feeds_left_to_load);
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
