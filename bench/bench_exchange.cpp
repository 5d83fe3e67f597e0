// Feed-list exchange with 1,000 feeds: an OPML list imported end to end from a loopback
// server (read, fetched, parsed, named, filed and saved), the same with dead and stalled
// feeds among them, and the OPML export of 1,000 loaded feeds written to its file.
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

// An OPML list of `count` feeds on the server; `dead` of them, spread evenly, refuse the
// connection or answer 404 by turns, and `stalled` others send nothing after their
// headers for longer than a feed may stall.
std::string feed_list(testing::LoopbackServer& server, int count, int dead, int stalled) {
    const std::string refusing = "http://127.0.0.1:" + std::to_string(testing::closed_port());
    std::string list = "<?xml version=\"1.0\"?><opml version=\"1.0\"><body>\n";
    // n of the feeds, one in the middle of each stretch of count / n.
    const auto one_of = [count](int n, int i) { return n > 0 && i % (count / n) == count / n / 2; };
    int dead_so_far = 0;
    for (int i = 0; i < count; ++i) {
        const std::string path = "/f" + std::to_string(i);
        std::string address = server.url(path);
        if (one_of(dead, i) && dead_so_far++ % 2 == 0) address = refusing + path;
        else if (one_of(dead, i)) server.serve(path, "gone", "text/plain", 404);
        else if (one_of(stalled, i)) server.stall(path);
        else server.serve(path, podcast(i));
        list += "<outline text=\"Feed " + std::to_string(i) + "\" type=\"rss\" xmlUrl=\"" + address + "\"/>\n";
    }
    return list + "</body></opml>";
}

void BM_ImportListFromLoopback(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto dead = static_cast<std::size_t>(state.range(1));
    const auto stalled = static_cast<std::size_t>(state.range(2));
    testing::TempHome home;
    testing::LoopbackServer server;
    const std::string list = feed_list(server, count, static_cast<int>(dead), static_cast<int>(stalled));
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
        if (report.unreadable.size() != dead + stalled) state.SkipWithError("a feed was read that should not be");
    }
}
// {feeds, dead, stalled}: a stalled feed costs the real stall limit.
BENCHMARK(BM_ImportListFromLoopback)->Args({1000, 0, 0})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportListFromLoopback)->Args({1000, 20, 0})->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportListFromLoopback)->Args({100, 0, 5})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
