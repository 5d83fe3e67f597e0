// A whole-archive download of 50 episodes of 5 MiB from the loopback server, beside
// curl fetching the same files one after another, and one tick of the archive
// download's screen while the download runs. Run under xvfb-run with QUILLET_AUDIO_NULL=1.
#include "core/downloads/archive_download.h"
#include "core/state/app_state.h"
#include "loopback_server.h"
#include "no_dialogs.h"
#include "temp_home.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/downloads/archive_screen.h"
#include "ui/screens/downloads/archive_session.h"
#include "wx_app.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace quillet;
namespace qt = quillet::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEpisodes = 50;
constexpr std::size_t kEpisodeBytes = 5u << 20;

// The loopback server with kEpisodes episodes of kEpisodeBytes, each read from one shared body.
struct served_archive {
    qt::TempHome home;
    app_state app;
    qt::LoopbackServer server;
    fs::path folder = home.documents() / "rss data" / "Show";

    served_archive() {
        auto body = std::make_shared<std::string>(kEpisodeBytes, '\0');
        for (std::size_t i = 0; i < body->size(); i += 4096) (*body)[i] = static_cast<char>(i / 4096);
        for (int i = 0; i < kEpisodes; ++i)
            server.handle(path(i), [body](const httplib::Request&, httplib::Response& res) {
                res.set_content_provider(body->size(), "audio/mpeg",
                                         [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                             return sink.write(body->data() + offset, length);
                                         });
            });
    }
    static std::string path(int i) { return "/episode" + std::to_string(i) + ".mp3"; }
    std::vector<downloads::archive_episode> episodes() const {
        std::vector<downloads::archive_episode> out;
        for (int i = 0; i < kEpisodes; ++i)
            out.push_back({server.url(path(i)), path(i).substr(1), "Episode " + std::to_string(i), std::nullopt});
        return out;
    }
    // Nothing downloaded yet: every episode is fetched whole.
    void clear() {
        fs::remove_all(folder);
        fs::create_directories(folder / "downloads");
    }
};

void BM_ArchiveDownload(benchmark::State& state) {
    served_archive s;
    for (auto _ : state) {
        s.clear();
        const auto start = Clock::now();
        downloads::archive_download download({"k", "Show", s.folder, s.episodes()});
        download.run({});
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (download.result().downloaded != kEpisodes) return state.SkipWithError("an episode failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEpisodes * static_cast<int64_t>(kEpisodeBytes));
}
BENCHMARK(BM_ArchiveDownload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One curl run fetching the same files one after another over one connection.
void BM_CurlDownload(benchmark::State& state) {
    served_archive s;
    std::string command = "curl -s";
    for (int i = 0; i < kEpisodes; ++i)
        command += " -o '" + (s.folder / "downloads" / (std::to_string(i) + ".mp3")).string() + "' " +
                   s.server.url(served_archive::path(i));
    for (auto _ : state) {
        state.PauseTiming();
        s.clear();
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEpisodes * static_cast<int64_t>(kEpisodeBytes));
}
BENCHMARK(BM_CurlDownload)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The tick that moves the screen's gauges while an episode comes in piece by piece.
void BM_ArchiveScreenTick(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    const bench::fail_on_dialogs unattended;
    served_archive s;
    s.clear();
    s.server.trickle("/slow.mp3", std::string(40u << 20, 'x'), 64u << 10, 2);
    s.app.settings.update([&](user_settings& u) {
        u.save_path = (s.home.documents() / "rss data").string();
        u.play_load_complete_sound = false;
    });
    auto* frame = new ui::main_frame(s.app, "Archive benchmark");
    frame->pulse().stop();
    while (s.app.workers.running() > 0) qt::pump_for(5);
    ui::archive_session& session = frame->archive();
    session.start({"k", "Show", s.folder, {{s.server.url("/slow.mp3"), "slow.mp3", "Slow", std::nullopt}}});
    if (!session.open_screen()) return state.SkipWithError("no archive screen");
    for (auto _ : state) session.tick();
    if (!session.running()) state.SkipWithError("the download ended while the ticks were measured");
    session.abort();
    s.app.workers.wait_until_idle(std::chrono::minutes(1));
    frame->Destroy();  // the session's tick stops with it, before any end message
    qt::pump_for(20);
}
BENCHMARK(BM_ArchiveScreenTick)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
