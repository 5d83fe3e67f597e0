// One check cycle of 1,000 feeds against a loopback server, as the heartbeat drives it:
// every due feed is offered again and again while at most ten checks run.
#include "core/wxf.h"
#include "core/wxg.h"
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
        g.reset_defaults();
        g.with_settings([&](settings& s) {
            s.savepath = (home.documents() / "rss data").string();
            s.feedupdated = "none";
        });
        for (int i = 0; i < count; ++i) {
            feed_record r;
            r.key = server.url("/f" + std::to_string(i));
            r.title = "f" + std::to_string(i);
            r.type = "podcast";
            g.feeds.put(r);
        }
        state.ResumeTiming();
        const double start = static_cast<double>(std::time(nullptr));
        for (bool due = true; due;) {
            due = false;
            for (const auto& r : g.feeds.snapshot()) {
                if (r.last_check > start) continue;
                due = true;
                if (!r.checking()) wxf::update_feed(r.key);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (g.live_workers.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CheckCycle)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}  // namespace
