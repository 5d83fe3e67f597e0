// A feed's information table of 100,000 episodes: read whole, and one new episode named
// in it (one read and one write of the table), as the item view does on the window thread.
#include "core/store/info_table.h"
#include "platform/files.h"
#include "temp_home.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace quillet;
namespace fs = std::filesystem;

namespace {

// Addresses and names as real podcast feeds give them.
fs::path table_folder(const testing::TempHome& home, int entries) {
    const fs::path folder = home.documents() / "Show";
    fs::create_directories(folder / "downloads");
    std::string text = "{";
    for (int i = 0; i < entries; ++i)
        text += "\"https://media.example.com/shows/daily/episodes/" + std::to_string(i) +
                "/audio.mp3?source=feed\":\"Episode " + std::to_string(i) + " of the daily show.mp3\",";
    text += R"("lpq":["Episode 1 of the daily show.mp3",["/p",1000]]})";
    platform::write_file_atomically(folder / "info.table", text);
    return folder;
}

void BM_ReadInfoTable(benchmark::State& state) {
    testing::TempHome home;
    const fs::path folder = table_folder(home, static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(read_info_table(folder));
    state.counters["bytes"] = static_cast<double>(fs::file_size(folder / "info.table"));
}
BENCHMARK(BM_ReadInfoTable)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NameOneEpisodeInTable(benchmark::State& state) {
    testing::TempHome home;
    const fs::path folder = table_folder(home, static_cast<int>(state.range(0)));
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            episode_file_name(folder, "https://media.example.com/new/" + std::to_string(n++) + ".mp3", "New episode"));
}
BENCHMARK(BM_NameOneEpisodeInTable)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
