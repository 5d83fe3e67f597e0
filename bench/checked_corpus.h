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
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace quillet::bench {

// How many requests the server answered at once, at most; kept in memory the server's
// process shares.
struct server_load {
    std::atomic<int> now{0}, most{0};
};

// The validators nginx gives a static file: its modification time and size.
inline std::pair<std::string, std::string> file_validators(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    char etag[64], modified[64];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_mtime),
                  static_cast<unsigned long long>(st.st_size));
    std::tm t{};
    gmtime_r(&st.st_mtime, &t);
    std::strftime(modified, sizeof modified, "%a, %d %b %Y %H:%M:%S GMT", &t);
    return {etag, modified};
}

// Each feed is read from the corpus at every request, and answered as nginx answers a
// static file: with its validators, and 304 to a request that has them.
inline void serve_corpus(testing::LoopbackServer& server, const feed_corpus& c, server_load& load) {
    for (const auto& file : c.feeds)
        server.handle("/feeds/" + file.filename().string(), [file, &load](const httplib::Request& req,
                                                                         httplib::Response& res) {
            const int at_once = ++load.now;
            for (int most = load.most; at_once > most && !load.most.compare_exchange_weak(most, at_once);) {
            }
            const auto [etag, modified] = file_validators(file);
            if (!testing::answer_not_modified(req, res, etag, modified))
                res.set_content(read_whole_file(file), "application/rss+xml");
            --load.now;
        });
}

// The corpus served by a process of its own, so that the CPU and memory figures of this
// one are the program's alone. The server ends with this object (or with this process).
class corpus_server {
public:
    explicit corpus_server(const feed_corpus& c) {
        void* shared = ::mmap(nullptr, sizeof(server_load), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) throw std::runtime_error("corpus server: no shared memory");
        load_ = new (shared) server_load;
        int port_pipe[2];
        if (::pipe(port_pipe) != 0) throw std::runtime_error("corpus server: no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            testing::LoopbackServer server;
            serve_corpus(server, c, *load_);
            const int port = server.port();
            if (::write(port_pipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
            for (;;) ::pause();
        }
        const bool told = pid_ > 0 && ::read(port_pipe[0], &port_, sizeof port_) == sizeof port_;
        ::close(port_pipe[0]);
        ::close(port_pipe[1]);
        if (!told) throw std::runtime_error("corpus server: did not start");
    }
    ~corpus_server() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::munmap(load_, sizeof(server_load));
    }
    corpus_server(const corpus_server&) = delete;
    corpus_server& operator=(const corpus_server&) = delete;

    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
    server_load& load() { return *load_; }

private:
    server_load* load_ = nullptr;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The program's default save path in that home.
inline void use_save_path(app_state& app, const testing::TempHome& home) {
    app.settings.update([&](user_settings& s) { s.save_path = (home.documents() / "rss data").string(); });
}

inline void add_corpus_feeds(app_state& app, const corpus_server& server, const feed_corpus& c) {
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
    const corpus_server server(c);
    app_state app;
    use_save_path(app, home);
    add_corpus_feeds(app, server, c);
    run_check_cycle(app);
}

}  // namespace quillet::bench
