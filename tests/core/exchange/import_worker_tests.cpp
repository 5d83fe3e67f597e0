// The import worker against feeds on loopback: new feeds, feeds already subscribed,
// taken names, feeds that cannot be read, stalled servers and a protected feed.
#include "core_fixture.h"
#include "loopback_server.h"

#include "core/exchange/import_worker.h"
#include "core/feedparser/feedparser.h"
#include "core/net/http.h"
#include "core/state/clock.h"
#include "core/store/feed_store.h"
#include "core/store/passwords.h"
#include "core/store/stored_json.h"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

std::string feed_titled(const std::string& title) {
    return R"(<?xml version="1.0"?><rss version="2.0"><channel><title>)" + title +
           R"(</title><item><title>Newest</title></item><item><title>Older</title></item></channel></rss>)";
}

// A podcast feed of many episodes with show notes: its parse holds megabytes.
std::string large_feed(int episodes) {
    const std::string notes(800, 'n');
    std::string out = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Large</title>)";
    for (int i = 0; i < episodes; ++i)
        out += "<item><title>Episode " + std::to_string(i) + "</title><description>" + notes +
               "</description><enclosure url=\"http://example.com/" + std::to_string(i) +
               ".mp3\" type=\"audio/mpeg\" length=\"1\"/></item>";
    return out + "</channel></rss>";
}

class ImportWorker : public CoreTest {
protected:
    void SetUp() override {
        savepath = home.documents() / "rss data";
        state.settings.update([&](user_settings& s) { s.save_path = savepath.string(); });
        // The test server's library fills shared tables on its first request, racing when
        // that comes from several threads at once; one request alone first spares the
        // thread checker that race of the library's own.
        net::request warm_up;
        warm_up.url = server.url("/");
        net::perform(warm_up);
    }

    import_report run(const std::vector<import_entry>& entries, taken_name_question ask = {},
                      long stall_seconds = kFeedStallSeconds) {
        return import_feeds(state, entries, ask, {}, handled, stall_seconds);
    }
    // How many of the feeds the server was asked for (the warm-up left out).
    std::size_t feeds_asked_for() {
        const auto seen = server.requests();
        return static_cast<std::size_t>(
            std::count_if(seen.begin(), seen.end(), [](const logged_request& r) { return r.path != "/"; }));
    }
    // A feed the user has had for a while, saved in its folder.
    void file_existing(const std::string& key, const std::string& name) {
        feed_record r;
        r.key = key;
        r.folder_title = name;
        r.display_name = name;
        r.category = "favorite";
        r.newest_entry_title = "Kept";
        state.feeds.put(r);
        save_feed(state.store, key);
    }
    std::string stored_file(const std::string& folder) { return read_file(savepath / folder / "url.dat"); }

    LoopbackServer server;
    fs::path savepath;
    std::atomic<std::size_t> handled{0};
};

TEST_F(ImportWorker, NewFeedsAreFiledUnderTheirOwnTitlesAndShownByTheListsNames) {
    server.serve("/a", feed_titled("Alpha"));
    server.serve("/b", feed_titled("Beta"));
    server.serve("/c", feed_titled("Gamma"));
    server.serve("/untitled", R"(<?xml version="1.0"?><rss version="2.0"><channel><item><title>Newest</title></item></channel></rss>)");
    const import_report report = run({{server.url("/a"), "My Alpha"},
                                      {server.url("/b"), {}},
                                      {server.url("/c"), "  "},
                                      {server.url("/untitled"), "Listed"}});
    EXPECT_EQ(report.imported, 4u);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(handled.load(), 4u);
    const struct {
        const char* path;
        const char* title;    // the folder's name
        const char* show_as;  // the name in the tree
    } expected[] = {
        {"/a", "Alpha", "My Alpha"}, {"/b", "Beta", "Beta"}, {"/c", "Gamma", "Gamma"}, {"/untitled", "Listed", "Listed"}};
    for (const auto& e : expected) {
        const auto stored = ordered_json::parse(stored_file(e.title));
        EXPECT_EQ(stored["0"], server.url(e.path)) << e.path;
        EXPECT_EQ(stored["title"], e.title) << e.path;
        EXPECT_EQ(stored["show_as"], e.show_as) << e.path;
        EXPECT_EQ(state.feeds.get(server.url(e.path))->display_name, e.show_as) << e.path;
    }
    const auto r = state.feeds.get(server.url("/b"));
    EXPECT_EQ(r->category, "rss");
    EXPECT_EQ(r->newest_entry_title, "Newest");
    EXPECT_TRUE(r->unseen);
    EXPECT_EQ(r->check_interval, 7200);
    EXPECT_TRUE(fs::exists(savepath / "Alpha" / "feed.dat"));
    EXPECT_EQ(import_report_message(report), "4 feeds were imported.");
}

TEST_F(ImportWorker, FeedsAreFiledInTheListsOrderWhateverOrderTheyArriveIn) {
    std::vector<import_entry> entries;
    std::vector<std::string> keys;
    for (int i = 0; i < 6; ++i) {
        const std::string path = "/f" + std::to_string(i);
        // The first feeds arrive last.
        if (i < 2) server.trickle(path, feed_titled("Feed " + std::to_string(i)), 40, 30 * (2 - i));
        else server.serve(path, feed_titled("Feed " + std::to_string(i)));
        entries.push_back({server.url(path), {}});
        keys.push_back(server.url(path));
    }
    EXPECT_EQ(run(entries).imported, 6u);
    EXPECT_EQ(state.feeds.keys(), keys);
}

TEST_F(ImportWorker, FeedsAlreadySubscribedAreLeftAlone) {
    server.serve("/a", feed_titled("Alpha"));
    file_existing(server.url("/a"), "Mine");
    const std::string before = stored_file("Mine");
    bool asked = false;
    const import_report report =
        run({{server.url("/a"), "Other name"}}, [&](const std::string&) { return asked = true; });
    EXPECT_EQ(report.imported, 0u);
    EXPECT_EQ(report.already_subscribed, 1u);
    EXPECT_FALSE(asked);
    EXPECT_EQ(server.requests().size(), 1u) << "nothing is fetched after the warm-up";
    EXPECT_EQ(stored_file("Mine"), before);
    EXPECT_FALSE(fs::exists(savepath / "Other name"));
    EXPECT_EQ(state.feeds.get(server.url("/a"))->category, "favorite");
    EXPECT_EQ(import_report_message(report),
              "0 feeds were imported.\n\n1 of the feeds were subscribed already and were left as they were.");
}

TEST_F(ImportWorker, ATakenNameIsAskedAboutAndNumberedOnYes) {
    server.serve("/new1", feed_titled("Daily"));
    server.serve("/new2", feed_titled("Daily"));
    file_existing("https://old.example/daily", "Daily");
    std::vector<std::string> asked;
    bool answer = true;
    const auto ask = [&](const std::string& folder) {
        asked.push_back(folder);
        return answer;
    };
    import_report report = run({{server.url("/new1"), {}}}, ask);
    EXPECT_EQ(asked, std::vector<std::string>{"Daily"});
    EXPECT_EQ(report.imported, 1u);
    EXPECT_EQ(state.feeds.get(server.url("/new1"))->folder_title, "Daily(1)");
    EXPECT_EQ(state.feeds.get(server.url("/new1"))->display_name, "Daily(1)");
    EXPECT_TRUE(fs::exists(savepath / "Daily(1)" / "url.dat"));

    answer = false;
    report = run({{server.url("/new2"), {}}}, ask);
    EXPECT_EQ(asked, (std::vector<std::string>{"Daily", "Daily"}));
    EXPECT_EQ(report.imported, 0u);
    EXPECT_EQ(report.declined, 1u);
    EXPECT_FALSE(state.feeds.contains(server.url("/new2")));
    EXPECT_FALSE(fs::exists(savepath / "Daily(2)"));
    EXPECT_EQ(import_report_message(report), "0 feeds were imported.\n\n1 feeds were not added, as you chose.");

    answer = true;
    server.serve("/new3", feed_titled("Daily"));
    run({{server.url("/new3"), "Mine"}}, ask);
    EXPECT_EQ(state.feeds.get(server.url("/new3"))->folder_title, "Daily(2)");
    EXPECT_EQ(state.feeds.get(server.url("/new3"))->display_name, "Mine") << "the list's name is the one shown";
}

TEST_F(ImportWorker, FeedsThatCannotBeReadAreFiledAsErrorsInTheListsOrder) {
    server.serve("/ok", feed_titled("Fine"));
    server.serve("/gone", "gone", "text/plain", 404);
    server.serve("/page", "<html><head><title>Hi</title></head><body>hello</body></html>", "text/html");
    server.stall("/slow");
    const std::string port = std::to_string(closed_port());
    const struct {
        std::string address;
        std::optional<std::string> listed;
        const char* title;  // the name filed and shown
        const char* type;
        int status;
        const char* newest;
        const char* why;  // empty for a feed that was read
    } cases[] = {
        {server.url("/gone"), "Gone", "Gone", "error", 404, "unknown", "Got response 404 while requesting the feed."},
        {server.url("/ok"), {}, "Fine", "rss", 200, "Newest", ""},
        {server.url("/page"), "Page", "Page", "error", 200, "unknown", "What the server sent is not a feed."},
        {server.url("/slow"), "Slow", "Slow", "error", 404, "unknown", "Timed out: the server was too slow to answer."},
        {"http://127.0.0.1:" + port + "/f", {}, "127.0.0.1, ", "error", 404, "unknown",
         "The server refused the connection."},
        // A secure address that brought no answer files as 200, as such feeds always have.
        {"https://127.0.0.1:" + port + "/f", "Secure", "Secure", "error", 200, "unknown",
         "The server refused the connection."},
    };
    std::vector<import_entry> entries;
    std::vector<std::string> keys;
    std::string unread_lines;
    for (const auto& c : cases) {
        entries.push_back({c.address, c.listed});
        keys.push_back(c.address);
        if (*c.why) unread_lines += "\n" + c.address + ": " + c.why;
    }
    const double before = epoch_seconds();
    const import_report report = run(entries, {}, 1);
    const double after = epoch_seconds();

    EXPECT_EQ(state.feeds.keys(), keys);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(import_report_message(report),
              "6 feeds were imported.\n\n5 of them could not be read just now and will be checked again later:" +
                  unread_lines);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string folder = safe_file_name(c.title);
        ASSERT_TRUE(fs::exists(savepath / folder / "feed.dat"));
        const auto stored = ordered_json::parse(stored_file(folder));
        EXPECT_EQ(stored["0"], c.address);
        EXPECT_EQ(stored["title"], c.title);
        EXPECT_EQ(stored["show_as"], c.title);
        EXPECT_EQ(stored["type"], c.type);
        EXPECT_EQ(stored["status"], c.status);
        EXPECT_EQ(stored["last_ep"], c.newest);
        EXPECT_EQ(stored["checklimit"], 7200);
        EXPECT_EQ(stored["unseen"], true);
        const double due = stored["last_check"].get<double>();
        EXPECT_TRUE(due >= before + 7200 && due <= after + 7200) << due;
    }
}

TEST_F(ImportWorker, StalledFeedsAreWaitedForSideBySide) {
    std::vector<import_entry> entries;
    std::vector<std::string> keys;
    for (int i = 0; i < 20; ++i) {
        const std::string path = "/f" + std::to_string(i);
        if (i % 4 == 2) server.stall(path);
        else server.serve(path, feed_titled("Feed " + std::to_string(i)));
        entries.push_back({server.url(path), "Feed " + std::to_string(i)});
        keys.push_back(server.url(path));
    }
    import_report report;
    std::thread worker([&] { report = run(entries, {}, 3); });
    // The first stalled feed holds the filing at two feeds until it times out; the feeds
    // behind it, the other stalled ones among them, are asked for meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (feeds_asked_for() < entries.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(handled.load(), 2u) << "every feed was asked for before the first stall ended";
    worker.join();
    EXPECT_EQ(feeds_asked_for(), entries.size()) << "each feed once";
    EXPECT_EQ(report.imported, 20u);
    EXPECT_EQ(report.unreadable.size(), 5u);
    EXPECT_EQ(state.feeds.keys(), keys);
}

TEST_F(ImportWorker, FeedsFetchedAheadOfAStalledOneAreBounded) {
    server.stall("/stalled");
    std::vector<import_entry> entries{{server.url("/stalled"), {}}};
    for (int i = 0; i < 130; ++i) {
        server.serve("/f" + std::to_string(i), feed_titled("Feed"));
        entries.push_back({server.url("/f" + std::to_string(i)), {}});
    }
    std::stop_source stop;
    std::thread worker([&] { import_feeds(state, entries, {}, stop.get_token(), handled); });
    const std::size_t most = 100;  // the stalled one and those fetched behind it
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (feeds_asked_for() < most && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(feeds_asked_for(), most);
    EXPECT_EQ(handled.load(), 0u);
    stop.request_stop();
    worker.join();
}

// More large feeds than their parses' room in memory, behind a slow first feed and with
// servers that do not answer further down the list: all are asked for while the filing
// waits for the first, those beyond the room wait on disk where nothing of them can be
// left behind, and every one is filed whole and in the list's order.
TEST_F(ImportWorker, LargeFeedsBehindSlowServersAreAllFetchedMeanwhileAndFiledWhole) {
    const std::size_t room = 64u << 20;  // what the parses waiting in memory may hold
    const auto large = std::make_shared<const std::string>(large_feed(1000));
    const std::size_t held = held_bytes(feedparser::parse(*large, {server.url("/f0"), "text/xml"}));
    const std::size_t count = 42;
    ASSERT_GT(count * held, room + 8 * held) << "some parses wait on disk, whatever the eight fetches do";
    // The slow ones answer only once every feed was asked for, or at the test's limit.
    answer_gate release;
    const auto answer_when_released = [&](const std::string& path, int status, const std::string& body) {
        server.handle(path, [=, released = release.waiter()](const httplib::Request&, httplib::Response& res) {
            released();
            res.status = status;
            res.set_content(body, "text/xml");
        });
        return import_entry{server.url(path), {}};
    };
    std::vector<import_entry> entries{answer_when_released("/first", 200, feed_titled("First"))};
    std::vector<std::string> dead, large_ones;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 15 || i == 35) {
            entries.push_back(answer_when_released("/dead" + std::to_string(i), 503, "busy"));
            dead.push_back(entries.back().address);
        }
        server.serve_shared("/f" + std::to_string(i), large);
        entries.push_back({server.url("/f" + std::to_string(i)), {}});
        large_ones.push_back(entries.back().address);
    }
    fs::create_directories(savepath);
    import_report report;
    // The slow ones are not given up while the test waits for the others.
    std::thread worker([&] { report = run(entries, {}, 300); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (feeds_asked_for() < entries.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(feeds_asked_for(), entries.size()) << "the fetching stopped behind the slow feed";
    EXPECT_EQ(handled.load(), 0u);
    EXPECT_TRUE(fs::is_empty(savepath)) << "the parses waiting left files";
    release.open();
    worker.join();
    EXPECT_EQ(report.imported, entries.size());
    std::vector<std::string> unreadable;
    for (const auto& failure : report.unreadable) unreadable.push_back(failure.address);
    EXPECT_EQ(unreadable, dead);
    EXPECT_EQ(feeds_asked_for(), entries.size()) << "each feed once";
    std::vector<std::string> keys;
    for (const auto& e : entries) keys.push_back(e.address);
    EXPECT_EQ(state.feeds.keys(), keys);
    for (const auto& address : large_ones) {
        SCOPED_TRACE(address);
        const auto record = state.feeds.get(address);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->category, "podcast");
        EXPECT_EQ(record->newest_entry_title, "Episode 0");
        const ordered_json stored = read_stored_json(feed_folder(savepath, *record) / "feed.dat");
        EXPECT_EQ(stored["href"], address);
        EXPECT_EQ(stored["entries"].size(), 1000u);
    }
}

TEST_F(ImportWorker, AStalledFeedHoldsUpTheFeedsAfterItUntilStopped) {
    server.serve("/a", feed_titled("Alpha"));
    server.stall("/slow");
    server.serve("/b", feed_titled("Beta"));
    std::stop_source stop;
    import_report report;
    std::thread worker([&] {
        report = import_feeds(state, {{server.url("/a"), {}}, {server.url("/slow"), {}}, {server.url("/b"), {}}}, {},
                              stop.get_token(), handled);
    });
    const auto fetched_b = [&] {
        const auto seen = server.requests();
        return std::any_of(seen.begin(), seen.end(), [](const logged_request& r) { return r.path == "/b"; });
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((handled.load() < 1 || !fetched_b()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(handled.load(), 1u) << "the feed after the stalled one waits for it";
    EXPECT_FALSE(state.feeds.contains(server.url("/b")));
    stop.request_stop();
    worker.join();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.imported, 1u);
    EXPECT_TRUE(report.failures.empty()) << "a stopped feed is no failure";
    EXPECT_FALSE(state.feeds.contains(server.url("/slow")));
    EXPECT_FALSE(state.feeds.contains(server.url("/b")));
}

TEST_F(ImportWorker, ALoginInTheAddressBecomesTheFeedsProtectedLogin) {
    server.serve("/private", feed_titled("Private"));
    server.require_basic_auth("/private", "me", "s3cret");
    server.serve("/denied", feed_titled("Denied"));
    server.require_basic_auth("/denied", "me", "right");
    const std::string with_login = "http://me:s3cret@127.0.0.1:" + std::to_string(server.port());
    const import_report report = run({{with_login + "/private", {}}, {with_login + "/denied", {}}});
    EXPECT_EQ(report.imported, 2u);
    const auto r = state.feeds.get(server.url("/private"));
    ASSERT_TRUE(r) << "filed without the login in its address";
    ASSERT_TRUE(r->login);
    EXPECT_EQ(r->login->user, "me");
    EXPECT_EQ(read_password(r->login->stored_password), "s3cret");
    EXPECT_EQ(stored_file("Private").find("s3cret"), std::string::npos);
    ASSERT_EQ(report.unreadable.size(), 1u);
    EXPECT_EQ(report.unreadable[0].address, server.url("/denied")) << "the password is not shown";
    EXPECT_EQ(import_report_message(report).find("s3cret"), std::string::npos);
}

TEST_F(ImportWorker, ManyFeedsAtOnceTakeDistinctNames) {
    for (int i = 0; i < 30; ++i) server.serve("/f" + std::to_string(i), feed_titled("Same"));
    std::vector<import_entry> entries;
    for (int i = 0; i < 30; ++i) entries.push_back({server.url("/f" + std::to_string(i)), {}});
    std::mutex seen_mutex;
    std::size_t questions = 0;
    const import_report report = run(entries, [&](const std::string&) {
        const std::lock_guard lock(seen_mutex);
        ++questions;
        return true;
    });
    EXPECT_EQ(report.imported, 30u);
    EXPECT_EQ(questions, 29u) << "every feed after the first finds its name taken";
    std::set<std::string> folders;
    for (const auto& r : state.feeds.snapshot()) folders.insert(folder_name(r));
    EXPECT_EQ(folders.size(), 30u);
    EXPECT_EQ(load_feed_folders(savepath).size(), 30u);
}

}  // namespace
