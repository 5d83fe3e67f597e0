// The benchmark corpus as the program files it: every feed served on loopback, added
// under the save path of a throw-away home and checked as the program does.
#pragma once

#include "core/engine/check_engine.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "feed_corpus.h"
#include "loopback_server.h"
#include "temp_home.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace quillet::bench {

// How many requests the server answered at once, at most.
struct server_load {
    std::atomic<int> now{0}, most{0};
};

// Each feed is read from the corpus at every request, so the served bytes are no part
// of the measured memory.
inline std::shared_ptr<server_load> serve_corpus(testing::LoopbackServer& server, const feed_corpus& c) {
    auto load = std::make_shared<server_load>();
    for (const auto& file : c.feeds)
        server.handle("/feeds/" + file.filename().string(), [file, load](const httplib::Request&, httplib::Response& res) {
            const int at_once = ++load->now;
            for (int most = load->most; at_once > most && !load->most.compare_exchange_weak(most, at_once);) {
            }
            res.set_content(read_whole_file(file), "application/rss+xml");
            --load->now;
        });
    return load;
}

// The program's default save path in that home.
inline void use_save_path(app_state& app, const testing::TempHome& home) {
    app.settings.update([&](user_settings& s) { s.save_path = (home.documents() / "rss data").string(); });
}

inline void add_corpus_feeds(app_state& app, const testing::LoopbackServer& server, const feed_corpus& c) {
    for (const auto& file : c.feeds) {
        feed_record r;
        r.key = server.url("/feeds/" + file.filename().string());
        r.folder_title = file.stem().string();
        r.display_name = "Feed " + file.stem().string();
        r.category = "rss";
        app.feeds.put(std::move(r));
    }
}

// Makes every feed due now, with no result filed yet.
inline void make_all_due(app_state& app) {
    for (const auto& key : app.feeds.keys())
        app.feeds.update(key, [](feed_record& r) {
            r.next_check_due = 0;
            r.last_check_result.clear();
        });
}

// Checks every due feed the way the program does: the heartbeat hands the due feeds to
// the engine once a second (the first beat at the due moment), and each check that ends
// starts the next. Returns once the last result is filed.
inline void run_check_cycle(app_state& app) {
    const auto all_filed = [&] {
        bool filed = true;
        app.feeds.for_each([&](const feed_record& r) { filed = filed && !r.last_check_result.empty(); });
        return filed;
    };
    do app.checks.start_due(epoch_seconds());
    while (!app.workers.wait_until_idle(std::chrono::seconds(1)) || !all_filed());
}

// Leaves every corpus feed checked and cached under the home's save path; the server is
// gone afterwards, so the stored addresses lead nowhere.
inline void store_checked_corpus(const testing::TempHome& home, const feed_corpus& c) {
    testing::LoopbackServer server;
    serve_corpus(server, c);
    app_state app;
    use_save_path(app, home);
    add_corpus_feeds(app, server, c);
    run_check_cycle(app);
}

}  // namespace quillet::bench
