#include "core_fixture.h"

#include "loopback_server.h"
#include "platform/protect.h"

#include <httplib.h>

#include <atomic>

namespace fs = std::filesystem;

namespace quillet::testing {
namespace {

std::string rss(const std::string& channel, const std::vector<std::string>& items, const std::string& enclosure = "") {
    std::string out = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + channel + "</title>";
    for (const auto& i : items) {
        out += "<item><title>" + i + "</title><link>http://example.com/" + i + "</link>";
        if (!enclosure.empty()) out += "<enclosure url=\"" + enclosure + "\" type=\"audio/mpeg\" length=\"1\"/>";
        out += "</item>";
    }
    return out + "</channel></rss>";
}

struct note {
    std::string title, text, link;
};

class Engine : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        savepath = home.documents() / "rss data";
        fs::create_directories(savepath);
        g.with_settings([&](settings& s) {
            s.savepath = savepath.string();
            s.feedupdated = "none";
        });
        g.hooks.notify = [this](const std::string& t, const std::string& x, const std::string& l) {
            std::lock_guard lock(notes_mu);
            notes.push_back({t, x, l});
        };
    }

    std::string add(const std::string& path, const std::string& type = "rss") {
        feed_record r;
        r.key = server.url(path);
        r.title = path.substr(1);
        r.show_as = "Show " + path.substr(1);
        r.type = type;
        g.feeds.put(r);
        return r.key;
    }

    feed_record check(const std::string& key) {
        wxf::update_feed(key);
        EXPECT_TRUE(wait_for_workers());
        return g.feeds.get(key).value_or(feed_record{});
    }

    std::size_t note_count() {
        std::lock_guard lock(notes_mu);
        return notes.size();
    }

    LoopbackServer server;
    fs::path savepath;
    std::mutex notes_mu;
    std::vector<note> notes;
};

TEST_F(Engine, ANewNewestEntryIsAnnouncedRecordedAndSaved) {
    server.serve("/feed", rss("Chan", {"Ep 2", "Ep 1"}));
    const auto key = add("/feed");
    const double before = static_cast<double>(std::time(nullptr));
    auto r = check(key);
    EXPECT_EQ(r.last_update_msg, "Success!");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.type, "rss");
    EXPECT_EQ(r.last_ep, "Ep 2");
    EXPECT_TRUE(r.unseen);
    EXPECT_FALSE(r.checking());
    EXPECT_GE(r.last_check, before + 7200 - 1);
    ASSERT_TRUE(r.feed);
    EXPECT_EQ(r.feed->entries->size(), 2u);
    EXPECT_EQ(g.refresh.load(), 1);
    EXPECT_EQ(g.setting(&settings::recentlist), (std::vector<recent_item>{{"Chan: Ep 2", key}}));
    EXPECT_TRUE(fs::exists(savepath / "feed" / "url.dat"));
    EXPECT_TRUE(fs::exists(savepath / "feed" / "feed.dat"));
    EXPECT_FALSE(r.last_update.empty());
    const auto ua = server.requests().back().header("User-Agent");
    EXPECT_EQ(ua, std::string("QuilletRSS/") + kVersion);
}

TEST_F(Engine, TheSameNewestEntryChangesOnlyTheDateAndMessage) {
    server.serve("/feed", rss("Chan", {"Ep 1"}));
    const auto key = add("/feed");
    g.feeds.update(key, [](feed_record& r) { r.last_ep = "Ep 1"; });
    g.with_settings([](settings& s) { s.windows_notes = "Every feed."; });
    auto r = check(key);
    EXPECT_EQ(r.last_update_msg, "Success!");
    EXPECT_FALSE(r.unseen);
    EXPECT_EQ(note_count(), 0u);
    EXPECT_TRUE(g.setting(&settings::recentlist).empty());
    EXPECT_EQ(g.refresh.load(), 1);
}

TEST_F(Engine, NotificationsFollowTheSetting) {
    struct Case {
        const char* setting;
        const char* type;
        bool notified;
    };
    const std::vector<Case> cases = {{"Never.", "favorite", false},
                                     {"On Favorite feeds only.", "rss", false},
                                     {"On Favorite feeds only.", "favorite", true},
                                     {"Every feed.", "rss", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.type);
        const std::string path = "/f" + std::to_string(n++);
        server.serve(path, rss("Chan", {"New " + path}));
        const auto key = add(path, c.type);
        g.with_settings([&](settings& s) { s.windows_notes = c.setting; });
        notes.clear();
        auto r = check(key);
        EXPECT_TRUE(r.unseen);
        ASSERT_EQ(note_count(), c.notified ? 1u : 0u);
        if (c.notified) {
            EXPECT_EQ(notes[0].title, "Show " + path.substr(1) + " has updates.");
            EXPECT_EQ(notes[0].text, "The feed, Show " + path.substr(1) + " has just been updated and has new content.");
            EXPECT_EQ(notes[0].link, server.url(path));
        }
    }
}

TEST_F(Engine, TheRecentListKeepsTheLastStoredItems) {
    g.with_settings([](settings& s) {
        s.stored_recent = 3;
        s.recentlist = {{"a", "k"}, {"b", "k"}, {"c", "k"}};
    });
    server.serve("/feed", rss("Chan", {"Newest"}));
    check(add("/feed"));
    auto recent = g.setting(&settings::recentlist);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent.front().text, "b");
    EXPECT_EQ(recent.back().text, "Chan: Newest");
}

TEST_F(Engine, FailuresAreRecordedWithoutLosingTheCachedParse) {
    server.serve("/good", rss("Chan", {"Ep"}));
    const auto key = add("/good");
    auto good = check(key);
    ASSERT_TRUE(good.feed);
    const std::string cached = read_file(savepath / "good" / "feed.dat");

    struct Case {
        const char* name;
        std::function<void()> arrange;
        int status;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"404 page", [&] { server.serve("/good", "<html>gone</html>", "text/html", 404); }, 404,
         "Failed to update at feed retrieval stage."},
        {"not a feed", [&] { server.serve("/good", "<html><body>hi</body></html>", "text/html", 200); }, 200,
         "Failed to update at feed retrieval stage."},
        {"empty body", [&] { server.serve("/good", "", "text/xml", 200); }, 200,
         "Failed to update at feed retrieval stage."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        g.feeds.update(key, [](feed_record& r) { r.type = "favorite"; });
        auto r = check(key);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.type, "error");
        EXPECT_EQ(r.last_update_msg, c.message);
        ASSERT_TRUE(r.feed);
        EXPECT_EQ(r.feed->entries->size(), 1u);
        EXPECT_EQ(read_file(savepath / "good" / "feed.dat"), cached);
    }
}

TEST_F(Engine, AFeedServedWith503IsInError) {
    server.serve("/feed", rss("Chan", {"Ep"}), "text/xml", 503);
    auto r = check(add("/feed", "favorite"));
    EXPECT_EQ(r.type, "error");
    EXPECT_EQ(r.status, 503);
}

TEST_F(Engine, AnErrorFeedComesBackAsItsCategory) {
    server.serve("/feed", rss("Chan", {"Ep"}, "http://example.com/a.mp3?x=1"));
    auto r = check(add("/feed", "error"));
    EXPECT_EQ(r.type, "podcast");
}

TEST_F(Engine, NoAnswerKeepsStatusAndTypeAndMovesTheDueTime) {
    feed_record rec;
    rec.key = "http://127.0.0.1:" + std::to_string(closed_port()) + "/feed";
    rec.title = "dead";
    rec.type = "favorite";
    rec.status = 200;
    g.feeds.put(rec);
    auto r = check(rec.key);
    EXPECT_EQ(r.last_update_msg, "Failed to update at feed retrieval stage.");
    EXPECT_EQ(r.type, "favorite");
    EXPECT_EQ(r.status, 200);
    EXPECT_GT(r.last_check, static_cast<double>(std::time(nullptr)) + 7000);
    EXPECT_EQ(g.refresh.load(), 0);
}

TEST_F(Engine, APermanentMoveRefilesTheRecord) {
    server.serve("/new", rss("Chan", {"Ep"}));
    server.redirect("/old", 301, server.url("/new"));
    const auto old_key = add("/old");
    check(old_key);
    EXPECT_FALSE(g.feeds.contains(old_key));
    auto moved = g.feeds.get(server.url("/new"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->key, server.url("/new"));
    EXPECT_EQ(moved->last_update_msg, "Success!");
    auto stored = ordered_json::parse(read_file(savepath / "old" / "url.dat"));
    EXPECT_EQ(stored["0"], server.url("/new"));
    EXPECT_EQ(g.setting(&settings::recentlist).back().feed_key, server.url("/new"));
}

TEST_F(Engine, AMoveOntoAnotherFeedKeepsThatFeed) {
    server.serve("/new", rss("Chan", {"Ep"}));
    server.redirect("/old", 301, server.url("/new"));
    const auto old_key = add("/old");
    const auto other = add("/new", "favorite");
    check(old_key);
    EXPECT_FALSE(g.feeds.contains(old_key));
    auto kept = g.feeds.get(other);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, "new");
    EXPECT_EQ(kept->type, "favorite");
}

TEST_F(Engine, APermanentThenTemporaryRedirectStaysPut) {
    server.serve("/final", rss("Chan", {"Ep"}));
    server.redirect("/mid", 302, server.url("/final"));
    server.redirect("/old", 301, server.url("/mid"));
    const auto key = add("/old");
    auto r = check(key);
    EXPECT_TRUE(g.feeds.contains(key));
    EXPECT_EQ(r.status, 302);  // the second fetch, from the permanent target, is recorded
    EXPECT_EQ(server.requests().back().path, "/final");
}

TEST_F(Engine, TheEarlierFinalAddressIsUsedWhileItAnswers) {
    server.serve("/feed", rss("Chan", {"Ep"}));
    server.serve("/final", rss("Chan", {"Ep"}));
    const auto key = add("/feed");
    auto earlier = std::make_shared<parsed_feed>();
    earlier->href = server.url("/final");
    g.feeds.update(key, [&](feed_record& r) { r.feed = earlier; });
    check(key);
    auto reqs = server.requests();
    ASSERT_GE(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "HEAD");
    EXPECT_EQ(reqs[0].path, "/final");
    EXPECT_EQ(reqs[1].path, "/final");

    server.handle("/final", [](const httplib::Request&, httplib::Response& res) { res.status = 405; });
    check(key);
    EXPECT_EQ(server.requests().back().path, "/feed");
}

TEST_F(Engine, ALoginGoesAsBasicAuthNeverInTheAddress) {
    server.serve("/private", rss("Chan", {"Ep"}));
    server.require_basic_auth("/private", "me", "p@ss:w/rd");
    const auto key = add("/private");
    g.feeds.update(key, [](feed_record& r) { r.login = login_info{"me", platform::protect("p@ss:w/rd")}; });
    auto r = check(key);
    EXPECT_EQ(r.last_update_msg, "Success!");
    ASSERT_TRUE(r.feed);
    EXPECT_EQ(r.feed->href.find("p@ss"), std::string::npos);
    EXPECT_EQ(read_file(savepath / "private" / "feed.dat").find("p@ss"), std::string::npos);
}

TEST_F(Engine, AnUnreadablePasswordWaitsAMinuteBeforeTheNextTry) {
    server.serve("/private", rss("Chan", {"Ep"}));
    const auto key = add("/private");
    g.feeds.update(key, [](feed_record& r) { r.login = login_info{"me", "qp1:broken"}; });
    const double before = static_cast<double>(std::time(nullptr));
    auto r = check(key);
    EXPECT_EQ(r.last_update_msg, "Failed to update at url construction phase.");
    EXPECT_GE(r.last_check, before + 59);
    EXPECT_LT(r.last_check, before + 7200);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Engine, ABlockedFeedStaysBlockedThroughACheck) {
    server.serve("/feed", rss("Chan", {"Ep"}));
    const auto key = add("/feed");
    const double blocked = static_cast<double>(std::time(nullptr)) * 2;
    g.feeds.update(key, [&](feed_record& r) {
        r.noupdate = true;
        r.last_check = blocked;
    });
    auto r = check(key);
    EXPECT_EQ(r.last_check, blocked);
}

TEST_F(Engine, UpdateFeedStartsNothingForUnknownRunningOrCappedFeeds) {
    LoopbackServer slow;  // its stalled answer ends when it goes out of scope
    slow.stall("/slow");
    feed_record rec;
    rec.key = slow.url("/slow");
    rec.title = "slow";
    rec.show_as = "Show slow";
    g.feeds.put(rec);
    wxf::update_feed("http://not/in/table");
    EXPECT_EQ(g.live_workers.load(), 0);

    g.live_workers += 10;  // ten workers already run
    wxf::update_feed(rec.key);
    EXPECT_FALSE(g.feeds.get(rec.key)->thread);
    g.live_workers -= 10;

    wxf::update_feed(rec.key);
    wxf::update_feed(rec.key);  // a second check of a feed under check is refused
    EXPECT_EQ(g.live_workers.load(), 1);
    EXPECT_EQ(g.feeds.get(rec.key)->thread->name, "Quillet rSS fetcher for Show slow");
    g.feeds.erase(rec.key);  // the check ends quietly once the feed is gone
}

TEST_F(Engine, ThreadNamesUseTheDomainForAddressNames) {
    feed_record r;
    r.key = "http://127.0.0.1:" + std::to_string(closed_port()) + "/x";
    r.show_as = "http://feeds.example.co.uk/x";
    r.title = "x";
    g.feeds.put(r);
    wxf::update_feed(r.key);
    auto rec = g.feeds.get(r.key);
    ASSERT_TRUE(rec && rec->thread);
    EXPECT_EQ(rec->thread->name, "Quillet rSS fetcher for 127.0.0.1, ");
}

TEST_F(Engine, TrackdownTypeAndTitles) {
    auto feed_with = [](std::vector<ordered_json> entries) {
        parsed_feed f;
        f.feed = ordered_json{{"title", "T"}};
        f.entries = std::move(entries);
        return f;
    };
    auto entry = [](std::vector<std::string> hrefs) {
        ordered_json e = {{"title", "x"}, {"links", ordered_json::array()}};
        for (auto& h : hrefs) e["links"].push_back({{"href", h}, {"type", ""}});
        return e;
    };
    EXPECT_EQ(wxf::trackdown_type(parsed_feed{}), "error");
    parsed_feed no_title;
    no_title.feed = ordered_json::object();
    no_title.entries.emplace();
    EXPECT_EQ(wxf::trackdown_type(no_title), "error");
    EXPECT_EQ(wxf::trackdown_type(feed_with({})), "rss");
    EXPECT_EQ(wxf::trackdown_type(feed_with({entry({"http://a/x.mp3?q=1"})})), "podcast");
    EXPECT_EQ(wxf::trackdown_type(feed_with({entry({"http://a/x.MP3"})})), "rss");
    EXPECT_EQ(wxf::trackdown_type(feed_with({entry({"http://a/page"}), entry({"http://a/x.ogg"})})), "rss");

    auto f = feed_with({ordered_json::object(), {{"title", ""}}, ordered_json::object()});
    wxf::titles(f);
    EXPECT_EQ(entry_title((*f.entries)[0]), "Item 3");
    EXPECT_EQ(entry_title((*f.entries)[1]), "");
    EXPECT_EQ(entry_title((*f.entries)[2]), "Item 1");
}

TEST_F(Engine, NextFeedIn) {
    EXPECT_EQ(wxf::next_feed_in(), 7200000);
    feed_record r;
    r.key = "a";
    r.last_check = static_cast<double>(std::time(nullptr)) + 90;
    g.feeds.put(r);
    EXPECT_NEAR(wxf::next_feed_in(), 90000, 1500);
    r.key = "b";
    r.last_check = 0;
    g.feeds.put(r);
    EXPECT_EQ(wxf::next_feed_in(), 700);
}

// Many checks run while another thread walks and changes the table.
TEST_F(Engine, ChecksAndAWalkerShareTheTableSafely) {
    std::vector<std::string> keys;
    for (int i = 0; i < 30; ++i) {
        const std::string path = "/f" + std::to_string(i);
        server.serve(path, rss("Chan " + std::to_string(i), {"Ep " + std::to_string(i)}));
        keys.push_back(add(path));
    }
    std::atomic<bool> stop{false};
    std::thread walker([&] {
        while (!stop) {
            for (const auto& r : g.feeds.snapshot()) (void)r.show_as.size();
            g.feeds.update(keys[0], [](feed_record& r) { r.unseen = false; });
            (void)g.setting(&settings::recentlist).size();
            (void)wxf::next_feed_in();
        }
    });
    for (int round = 0; round < 3; ++round) {
        for (const auto& k : keys) wxf::update_feed(k);
        g.feeds.erase(keys[29 - round]);
        EXPECT_TRUE(wait_for_workers());
    }
    stop = true;
    walker.join();
    EXPECT_EQ(g.feeds.get(keys[1])->last_update_msg, "Success!");
    EXPECT_LE(g.setting(&settings::recentlist).size(), 20u);
}

}  // namespace
}  // namespace quillet::testing
