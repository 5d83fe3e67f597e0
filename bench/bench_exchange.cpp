// Feed-list exchange with 1,000 feeds: an OPML list imported end to end from a loopback
// server (read, fetched, parsed, named, filed and saved), the same with dead and stalled
// feeds among them, and the OPML export of 1,000 loaded feeds written to its file.
// Also the import of 100 large podcast feeds, with and without a stalled first one, for
// the memory the feeds fetched ahead of the filing hold, and of podcast-size feeds with
// dead servers spread down the list, for the time their waits take.
#include "core/exchange/feed_list_export.h"
#include "core/exchange/import_worker.h"
#include "core/exchange/opml_reader.h"
#include "core/state/app_state.h"
#include "feed_corpus.h"
#include "filed_record.h"
#include "loopback_server.h"
#include "platform/allocator.h"
#include "platform/files.h"
#include "temp_home.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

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

// A podcast feed of at least `bytes`: episodes with show notes and an enclosure each.
std::string large_podcast(std::size_t bytes) {
    std::string notes;
    while (notes.size() < 800) notes += "A long conversation about feeds, players &amp; everything between. ";
    std::string out =
        "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
        "<channel><title>Large show</title><link>http://example.com/large</link>";
    for (int i = 0; out.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        out += "<item><title>Episode " + n + "</title><guid>http://example.com/large/" + n +
               "</guid><pubDate>Mon, 01 Jan 2024 00:00:00 GMT</pubDate><description>&lt;p&gt;" + n + ": " + notes +
               "&lt;/p&gt;</description><enclosure url=\"http://example.com/large/" + n +
               ".mp3\" type=\"audio/mpeg\" length=\"52428800\"/><itunes:duration>1:02:03</itunes:duration></item>";
    }
    return out + "</channel></rss>";
}

// range(0) feeds of about range(1) MB each; with range(2) the first sends nothing after
// its headers for the real stall limit, so the filing waits on it while the others are
// fetched, and range(3) servers spread down the list likewise never answer. peak_rss_MiB
// is the process's high-water mark over the import, the server's one copy of the body
// included; run one case per process (--benchmark_filter) for figures that no earlier
// case has touched.
void BM_ImportLargeFeeds(benchmark::State& state) {
    platform::tune_allocator();  // as the program runs
    const int count = static_cast<int>(state.range(0));
    const bool stalled_first = state.range(2) != 0;
    const int dead = static_cast<int>(state.range(3));
    testing::TempHome home;
    testing::LoopbackServer server;
    const auto body = std::make_shared<const std::string>(large_podcast(static_cast<std::size_t>(state.range(1)) << 20));
    // One in the middle of each stretch of count / dead: 10, 30, 50, 70 and 90 of 100.
    const auto is_dead = [&](int i) { return dead > 0 && i % (count / dead) == count / dead / 2; };
    std::vector<import_entry> entries;
    std::size_t silent = 0;
    for (int i = 0; i < count; ++i) {
        const std::string path = "/large" + std::to_string(i);
        if ((i == 0 && stalled_first) || is_dead(i)) {
            server.stall(path);
            ++silent;
        } else {
            server.serve_shared(path, body);
        }
        entries.push_back({server.url(path), "Feed " + std::to_string(i)});
    }
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<app_state>();
        const fs::path save_path = home.documents() / "rss data";
        app->settings.update([&](user_settings& s) { s.save_path = save_path.string(); });
        fs::create_directories(save_path);
        std::atomic<std::size_t> handled{0};
        bench::reset_peak_rss();
        state.ResumeTiming();
        const import_report report = import_feeds(*app, entries, {}, {}, handled);
        state.PauseTiming();
        peak = std::max(peak, bench::peak_rss_mib());
        if (report.imported != entries.size()) state.SkipWithError("not every feed was imported");
        if (report.unreadable.size() != silent) state.SkipWithError("a feed could not be read");
        app.reset();
        fs::remove_all(save_path);
        state.ResumeTiming();
    }
    state.counters["body_MiB"] = static_cast<double>(body->size()) / (1 << 20);
    state.counters["peak_rss_MiB"] = peak;
}
// {feeds, MB each, stalled first, dead spread}: ten feeds for what a few cost, a hundred
// for what fetching ahead adds; podcast-size feeds with dead servers down the list for
// waits that must overlap.
BENCHMARK(BM_ImportLargeFeeds)
    ->Args({10, 10, 0, 0})
    ->Args({100, 10, 0, 0})
    ->Args({100, 10, 1, 0})
    ->Args({100, 3, 0, 5})
    ->Args({300, 1, 0, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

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
