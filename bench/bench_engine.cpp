// One check cycle of 1,000 feeds against a loopback server, as the heartbeat drives it:
// every due feed is offered again and again while at most ten checks run.
#include "core/engine/feed_checker.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "loopback_server.h"
#include "temp_home.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

using namespace quillet;

namespace {
std::string podcast(int n) {
    std::string out = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Feed " + std::to_string(n) + "</title>";
    for (int i = 0; i < 20; ++i)
        out += "<item><title>Episode " + std::to_string(i) + "</title><description>&lt;p&gt;Notes for episode " +
               std::to_string(i) + "&lt;/p&gt;</description><enclosure url=\"http://example.com/" + std::to_string(n) +
               "/" + std::to_string(i) + ".mp3\" type=\"audio/mpeg\" length=\"1000\"/></item>";
    return out + "</channel></rss>";
}

void BM_CheckCycle(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    testing::TempHome home;
    testing::LoopbackServer server;
    for (int i = 0; i < count; ++i) server.serve("/f" + std::to_string(i), podcast(i));
    for (auto _ : state) {
        state.PauseTiming();
        app_state app;
        app.settings.update([&](user_settings& s) { s.save_path = (home.documents() / "rss data").string(); });
        for (int i = 0; i < count; ++i) {
            feed_record r;
            r.key = server.url("/f" + std::to_string(i));
            r.folder_title = "f" + std::to_string(i);
            r.category = "podcast";
            app.feeds.put(r);
        }
        state.ResumeTiming();
        const double start = epoch_seconds();
        for (bool due = true; due;) {
            std::vector<std::string> waiting;
            app.feeds.for_each([&](const feed_record& r) {
                if (r.next_check_due <= start && !r.check_running) waiting.push_back(r.key);
            });
            due = !waiting.empty();
            for (const auto& key : waiting) start_check(app, key);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        app.workers.wait_until_idle(std::chrono::minutes(5));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CheckCycle)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}  // namespace
