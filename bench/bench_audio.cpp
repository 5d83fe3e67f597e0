// What an event sound costs the thread that starts it (the window thread): a cue
// must not hold up keyboard handling. Run with QUILLET_AUDIO_NULL=1.
#include "audio/audio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace quillet::audio;
using Clock = std::chrono::steady_clock;

namespace {

const std::filesystem::path cue = std::filesystem::path(QUILLET_BUILD_DATA_DIR) / "ding.ogg";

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

}  // namespace
