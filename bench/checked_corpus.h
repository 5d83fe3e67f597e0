// The benchmark corpus as the program files it: every feed served on loopback, added
// under the save path of a throw-away home and checked once, as the heartbeat does.
#pragma once

#include "core/engine/feed_checker.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "feed_corpus.h"
#include "loopback_server.h"
#include "temp_home.h"

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quillet::bench {

// Each feed is read from the corpus at every request, so the served bytes are no part
// of the measured memory.
inline void serve_corpus(testing::LoopbackServer& server, const feed_corpus& c) {
    for (const auto& file : c.feeds)
        server.handle("/feeds/" + file.filename().string(), [file](const httplib::Request&, httplib::Response& res) {
            res.set_content(read_whole_file(file), "application/rss+xml");
        });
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

// Offers every due feed until none is left, then waits for the last checks.
inline void run_check_cycle(app_state& app) {
    const double start = epoch_seconds();
    for (bool due = true; due;) {
        std::vector<std::string> waiting;
        app.feeds.for_each([&](const feed_record& r) {
            if (r.next_check_due <= start && !r.check_running) waiting.push_back(r.key);
        });
        due = !waiting.empty();
        for (const auto& key : waiting) start_check(app, key);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app.workers.wait_until_idle(std::chrono::minutes(5));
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
