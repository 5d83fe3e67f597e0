// What an event sound costs the thread that starts it (the window thread): a cue
// must not hold up keyboard handling; and what a whole cue costs the process, on every
// thread, from the call until it has played. Run with QUILLET_AUDIO_NULL=1.
#include "audio/audio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace quillet::audio;
using Clock = std::chrono::steady_clock;

namespace {

const std::filesystem::path data_dir = QUILLET_BUILD_DATA_DIR;
const std::filesystem::path cue = data_dir / "ding.ogg";

template <class Call>
double seconds_of(Call&& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Calls in quick succession, as when the arrow key repeats over feeds with news.
void BM_EventSoundPlay(benchmark::State& state) {
    init({});
    EventSoundChannel channel;
    for (auto _ : state) channel.play(cue);
}
BENCHMARK(BM_EventSoundPlay)->Unit(benchmark::kMicrosecond);

// One cue every 30 ms: each call meets the player while it loads the previous one.
void BM_EventSoundPlayPaced(benchmark::State& state) {
    init({});
    EventSoundChannel channel;
    for (auto _ : state) {
        state.SetIterationTime(seconds_of([&] { channel.play(cue); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}
BENCHMARK(BM_EventSoundPlayPaced)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

// The first call on a channel just made, while its player is still being set up.
void BM_EventSoundFirstPlay(benchmark::State& state) {
    init({});
    for (auto _ : state) {
        EventSoundChannel channel;
        state.SetIterationTime(seconds_of([&] { channel.play(cue); }));
    }
}
BENCHMARK(BM_EventSoundFirstPlay)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

// The CPU time of the process per cue played to its end, as the heartbeat plays
// "feed checked" again and again; the other sound between plays makes each one a
// change of file, as when different events follow each other.
void BM_EventSoundCpu(benchmark::State& state) {
    init({});
    EventSoundChannel channel;
    const std::filesystem::path sounds[] = {data_dir / "checked.ogg", data_dir / "keyover.ogg"};
    const bool alternate = state.range(0) != 0;
    // The player is made and the sounds played once before the count starts: what a
    // program that has run a while pays for each cue.
    for (const auto& sound : sounds) {
        channel.play(sound);
        channel.wait_until_quiet(std::chrono::seconds(5));
    }
    int n = 0;
    for (auto _ : state) {
        channel.play(sounds[alternate ? n++ % 2 : 0]);
        if (!channel.wait_until_quiet(std::chrono::seconds(5))) state.SkipWithError("the cue did not end");
    }
}
BENCHMARK(BM_EventSoundCpu)->ArgName("alternate")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace
