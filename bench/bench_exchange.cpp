// Feed-list exchange with 1,000 feeds: an OPML list imported end to end from a loopback
// server (read, fetched, parsed, named, filed and saved), and the OPML export of 1,000
// loaded feeds written to its file.
#include "core/exchange/feed_list_export.h"
#include "core/exchange/import_worker.h"
#include "core/exchange/opml_reader.h"
#include "core/state/app_state.h"
#include "filed_record.h"
#include "loopback_server.h"
#include "platform/files.h"
#include "temp_home.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace quillet;
namespace fs = std::filesystem;

namespace {

// The same feeds as the engine's check-cycle benchmark, so the two compare.
std::string podcast(int n) {
    std::string out = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Feed " + std::to_string(n) + "</title>";
    for (int i = 0; i < 20; ++i)
        out += "<item><title>Episode " + std::to_string(i) + "</title><description>&lt;p&gt;Notes for episode " +
               std::to_string(i) + "&lt;/p&gt;</description><enclosure url=\"http://example.com/" + std::to_string(n) +
               "/" + std::to_string(i) + ".mp3\" type=\"audio/mpeg\" length=\"1000\"/></item>";
    return out + "</channel></rss>";
}

void BM_ImportListFromLoopback(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    testing::TempHome home;
    testing::LoopbackServer server;
    std::string list = "<?xml version=\"1.0\"?><opml version=\"1.0\"><body>\n";
    for (int i = 0; i < count; ++i) {
        server.serve("/f" + std::to_string(i), podcast(i));
        list += "<outline text=\"Feed " + std::to_string(i) + "\" type=\"rss\" xmlUrl=\"" +
                server.url("/f" + std::to_string(i)) + "\"/>\n";
    }
    list += "</body></opml>";
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app_state app;
        app.settings.update([&](user_settings& s) { s.save_path = (home.documents() / std::to_string(run++)).string(); });
        std::atomic<std::size_t> handled{0};
        state.ResumeTiming();
        const import_list entries = read_opml(list).list;
        const import_report report = import_feeds(app, entries.entries, {}, {}, handled);
        if (report.imported != static_cast<std::size_t>(count)) state.SkipWithError("not every feed was imported");
    }
}
BENCHMARK(BM_ImportListFromLoopback)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExportOpmlFile(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    testing::TempHome home;
    app_state app;
    app.settings.update([&](user_settings& s) { s.save_path = (home.documents() / "rss data").string(); });
    fs::create_directories(app.save_path());
    for (int i = 0; i < count; ++i) {
        feed_record r = bench::filed_record("http://example.com/feed/" + std::to_string(i),
                                            "Feed number " + std::to_string(i), i % 2 ? "podcast" : "rss");
        parsed_feed f;
        f.status = 200;
        f.href = r.key;
        f.feed = ordered_json{{"title", "Feed & number " + std::to_string(i)},
                              {"subtitle", "A show about <things>, number " + std::to_string(i) + "."}};
        r.feed = std::make_shared<const parsed_feed>(std::move(f));
        app.feeds.put(std::move(r));
    }
    for (auto _ : state) {
        const std::vector<export_row> rows = export_rows(app);
        platform::write_file_atomically(opml_export_file(app), opml_document(rows));
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(opml_export_file(app)));
}
BENCHMARK(BM_ExportOpmlFile)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
