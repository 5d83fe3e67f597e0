// The player's costs: from Play. on a downloaded hour-long episode to playing, one
// player tick, and a single-episode download's throughput against the loopback server
// beside curl fetching the same file. Run under xvfb-run with QUILLET_AUDIO_NULL=1.
#include "core/player/episode_download.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "filed_record.h"
#include "core/store/info_table.h"
#include "loopback_server.h"
#include "no_dialogs.h"
#include "temp_home.h"
#include "test_media.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/player/episode_actions.h"
#include "ui/screens/player/player_screen.h"
#include "ui/screens/player/player_session.h"
#include "wx_app.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

using namespace quillet;
namespace qt = quillet::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kFeed = "http://feeds.test/show";
const std::string kEpisode = "http://feeds.test/hour.mp3";

// A main window whose feed has one hour-long episode downloaded.
struct window_with_episode {
    bench::fail_on_dialogs unattended;
    qt::TempHome home;
    app_state app;
    ui::main_frame* frame = nullptr;
    bool ready = false;

    window_with_episode() {
        const fs::path save_path = home.documents() / "rss data";
        app.settings.update([&](user_settings& s) {
            s.save_path = save_path.string();
            s.play_load_complete_sound = false;
            s.autoplay = true;
        });
        app.run.settings_file = home.documents() / "Quillet RSS Settings.dat";
        parsed_feed f;
        f.status = 200;
        f.feed = ordered_json{{"title", "Show"}};
        f.entries = std::vector<ordered_json>{
            {{"title", "Hour"}, {"links", ordered_json::array({{{"href", kEpisode}, {"type", "audio/mpeg"}}})}}};
        app.feeds.put(bench::filed_record(kFeed, "Show", "podcast", std::make_shared<const parsed_feed>(f)));
        const fs::path downloads = save_path / "Show" / "downloads";
        fs::create_directories(downloads);
        const fs::path minute = home.home() / "minute.mp3";
        ready = qt::make_tone(minute, 60) &&
                qt::repeat_audio(minute, 60, downloads / episode_file_name(app.store, kFeed, kEpisode, "Hour"));
        frame = new ui::main_frame(app, "Player benchmark");
        frame->pulse().stop();
        while (app.workers.running() > 0) qt::pump_for(5);
    }
    ~window_with_episode() {
        frame->Destroy();
        qt::pump_for(20);
    }
    ui::player_screen* player() { return dynamic_cast<ui::player_screen*>(frame->screens().top()); }
};

void BM_PlayDownloadedHourLongEpisode(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    audio::init({});
    window_with_episode w;
    if (!w.ready) return state.SkipWithError("ffmpeg cannot make test media");
    for (auto _ : state) {
        const auto start = Clock::now();
        ui::run_episode_action(*w.frame, ui::episode_action::play, {kFeed, 0, kEpisode, "Hour"});
        const bool playing = w.frame->player().playing() && w.frame->player().playing()->stream->playing();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!playing) return state.SkipWithError("the episode did not play");
        w.player()->go_back();
        qt::pump_for(20);
    }
}
BENCHMARK(BM_PlayDownloadedHourLongEpisode)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_PlayerTick(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    audio::init({});
    window_with_episode w;
    if (!w.ready) return state.SkipWithError("ffmpeg cannot make test media");
    ui::run_episode_action(*w.frame, ui::episode_action::play, {kFeed, 0, kEpisode, "Hour"});
    ui::player_screen* player = w.player();
    if (!player) return state.SkipWithError("no player screen");
    for (auto _ : state) player->tick();
}
BENCHMARK(BM_PlayerTick)->Unit(benchmark::kMicrosecond);

// The same file through the episode download, and through curl into a file.
constexpr std::size_t kDownloadBytes = 256u << 20;

struct served_file {
    qt::TempHome home;
    qt::LoopbackServer server;
    served_file() {
        std::string body(kDownloadBytes, '\0');
        for (std::size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>(i / 4096);
        server.serve("/big.mp3", std::move(body), "audio/mpeg");
    }
};

void BM_DownloadThroughput(benchmark::State& state) {
    served_file s;
    const fs::path target = s.home.home() / "big.mp3";
    for (auto _ : state) {
        player::episode_download d(s.server.url("/big.mp3"), target);
        d.run({});
        if (d.progress().phase != player::download_phase::done) return state.SkipWithError("the download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_DownloadThroughput)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlThroughput(benchmark::State& state) {
    served_file s;
    const std::string command = "curl -s -o '" + (s.home.home() / "big.mp3").string() + "' " + s.server.url("/big.mp3");
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_CurlThroughput)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
