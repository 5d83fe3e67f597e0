// Subscribing to feeds and changing a subscription, against servers on loopback.
#include "core_fixture.h"
#include "loopback_server.h"

#include "core/engine/fetch.h"
#include "core/engine/subscribe.h"
#include "core/state/clock.h"
#include "core/store/feed_store.h"
#include "core/store/passwords.h"
#include "core/text/base64.h"
#include "../platform/scoped_env.h"

#include <thread>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

const char* kUnableToParse = "Unable to parse feed.";
const char* kNoTitles = "Unable to either retrieve the title of the feed, or the title of the most recent episode.";
const char* kSaveFailed = "An error occurred when saving.";
const char* kAlreadySubscribed = "You are already subscribed to this feed.";

const std::string kDaily =
    R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Daily</title><link>https://example.org/</link>)"
    R"(<item><title>Second</title><enclosure url="https://example.org/2.mp3" type="audio/mpeg" length="1"/></item>)"
    R"(<item><title>First</title></item></channel></rss>)";
const std::string kUntitledItems =
    R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Notes</title>)"
    R"(<item><description>b</description></item><item><description>a</description></item></channel></rss>)";
const std::string kNoItems =
    R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Empty</title></channel></rss>)";

class Subscribe : public CoreTest {
protected:
    void SetUp() override {
        savepath = home.documents() / "rss data";
        state.settings.update([&](user_settings& s) { s.save_path = savepath.string(); });
    }

    subscribe_result add(const std::string& address, std::optional<feed_login> login = {}) {
        return subscribe(state.store, state.run.version, {address, std::move(login), std::nullopt}, {}, &progress);
    }
    std::vector<std::string> folders() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(savepath, ec)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    ordered_json stored(const std::string& folder) const {
        return ordered_json::parse(read_file(savepath / folder / "url.dat"));
    }
    // A feed the user has had for a while, saved in its folder.
    feed_record file_existing(const std::string& key, const std::string& folder_title) {
        feed_record r;
        r.key = key;
        r.folder_title = folder_title;
        r.display_name = folder_title;
        r.category = "rss";
        r.newest_entry_title = "Old";
        state.feeds.put(r);
        save_feed(state.store, key);
        return r;
    }

    LoopbackServer server;
    fs::path savepath;
    subscribe_progress progress{-1};
};

TEST_F(Subscribe, AnswersEndInAFiledFeedOrAMessage) {
    const struct {
        const char* what;
        std::function<std::string(LoopbackServer&)> route;  // gives the address to add
        subscribe_outcome outcome;
        std::string message;
        int progress;
    } cases[] = {
        {"200", [](LoopbackServer& s) { s.serve("/f", kDaily); return s.url("/f"); }, subscribe_outcome::filed, "",
         100},
        {"301", [](LoopbackServer& s) {
             s.redirect("/f", 301, s.url("/moved.xml"));
             s.serve("/moved.xml", kDaily);
             return s.url("/f");
         }, subscribe_outcome::filed, "", 100},
        {"302", [](LoopbackServer& s) {
             s.redirect("/f", 302, "/moved.xml");
             s.serve("/moved.xml", kDaily);
             return s.url("/f");
         }, subscribe_outcome::filed, "", 100},
        {"404", [](LoopbackServer& s) { s.serve("/f", "gone", "text/plain", 404); return s.url("/f"); },
         subscribe_outcome::failed, "Got response 404 while requesting the feed.", 50},
        {"500", [](LoopbackServer& s) { s.serve("/f", "oops", "text/plain", 500); return s.url("/f"); },
         subscribe_outcome::failed, "Got response 500 while requesting the feed.", 50},
        {"no answer", [](LoopbackServer&) { return "http://127.0.0.1:" + std::to_string(closed_port()) + "/f"; },
         subscribe_outcome::failed, kUnableToParse, 0},
        {"not a feed", [](LoopbackServer& s) {
             s.serve("/f", "<html><head><title>Hi</title></head><body>hello</body></html>", "text/html");
             return s.url("/f");
         }, subscribe_outcome::failed, kNoTitles, 50},
        {"no entries", [](LoopbackServer& s) { s.serve("/f", kNoItems); return s.url("/f"); },
         subscribe_outcome::failed, kNoTitles, 50},
        {"over the size cap", [](LoopbackServer& s) {
             s.serve("/f", std::string(kMostFeedBytes + 1, ' '));
             return s.url("/f");
         }, subscribe_outcome::failed, "This feed is too large to be added (over 16 MB).", 0},
        {"a refused address", [](LoopbackServer&) { return std::string("ftp://127.0.0.1/f"); },
         subscribe_outcome::failed, "The URL you have entered does not contain http. this is not allowed.", 0},
    };
    for (const auto& c : cases) {
        state.feeds.clear();
        fs::remove_all(savepath);
        LoopbackServer own;
        const std::string address = c.route(own);
        const auto result = add(address);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_EQ(progress.load(), c.progress) << c.what;
        if (c.outcome == subscribe_outcome::filed) {
            EXPECT_EQ(result.key, address) << c.what << ": filed under the address given";
            EXPECT_EQ(result.name, "Daily") << c.what;
            EXPECT_EQ(folders(), std::vector<std::string>{"Daily"}) << c.what;
            EXPECT_EQ(state.feeds.get(address)->feed->status, 200) << c.what;
        } else {
            EXPECT_EQ(state.feeds.size(), 0u) << c.what;
            EXPECT_EQ(folders(), std::vector<std::string>{}) << c.what << ": nothing half-filed";
        }
    }
}

TEST_F(Subscribe, FiledRecordHoldsTheFeedAndIsSaved) {
    server.serve("/f", kDaily);
    server.serve("/notes", kUntitledItems);
    const double before = epoch_seconds();
    ASSERT_EQ(add(server.url("/f")).outcome, subscribe_outcome::filed);
    const auto r = state.feeds.get(server.url("/f"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->check_interval, 7200);
    EXPECT_TRUE(r->unseen);
    EXPECT_EQ(r->category, "podcast");
    EXPECT_GE(r->next_check_due, before + 7200);
    EXPECT_LE(r->next_check_due, epoch_seconds() + 7200);
    EXPECT_EQ(r->newest_entry_title, "Second");
    EXPECT_EQ(r->folder_title, "Daily");
    EXPECT_EQ(r->display_name, "Daily");
    EXPECT_FALSE(r->login);
    EXPECT_FALSE(r->blocked);
    EXPECT_EQ(r->last_check_result, "");
    EXPECT_EQ(stored("Daily")["0"], server.url("/f"));
    EXPECT_TRUE(fs::is_directory(savepath / "Daily" / "downloads"));
    EXPECT_EQ(ordered_json::parse(read_file(savepath / "Daily" / "feed.dat"))["feed"]["title"], "Daily");

    // Entries without titles are named, the newest included.
    ASSERT_EQ(add(server.url("/notes")).outcome, subscribe_outcome::filed);
    EXPECT_EQ(state.feeds.get(server.url("/notes"))->newest_entry_title, "Item 2");
    EXPECT_EQ(state.feeds.get(server.url("/notes"))->category, "rss");
}

TEST_F(Subscribe, TakenNamesAreNumbered) {
    write_file(savepath / "Daily" / "downloads" / "kept.mp3", "audio");  // another feed's folder
    for (const char* path : {"/a", "/b"}) server.serve(path, kDaily);
    EXPECT_EQ(add(server.url("/a")).name, "Daily (1)");
    EXPECT_EQ(add(server.url("/b")).name, "Daily (2)");
    EXPECT_EQ(folders(), (std::vector<std::string>{"Daily", "Daily (1)", "Daily (2)"}));
    EXPECT_EQ(stored("Daily (2)")["0"], server.url("/b"));
    EXPECT_EQ(stored("Daily (2)")["title"], "Daily (2)");
    EXPECT_EQ(state.feeds.get(server.url("/b"))->display_name, "Daily (2)");
    EXPECT_TRUE(fs::exists(savepath / "Daily" / "downloads" / "kept.mp3"));
    EXPECT_FALSE(fs::exists(savepath / "Daily" / "url.dat"));

    // A name made only of an address gives its domain as the folder; numbers still tell them apart.
    const std::string by_address =
        R"(<?xml version="1.0"?><rss version="2.0"><channel><title>https://example.org/feed</title>)"
        R"(<item><title>x</title></item></channel></rss>)";
    for (const char* path : {"/c", "/d"}) server.serve(path, by_address);
    const auto first = add(server.url("/c"));
    const auto second = add(server.url("/d"));
    ASSERT_EQ(second.outcome, subscribe_outcome::filed);
    EXPECT_EQ(first.name, "https://example.org/feed");
    EXPECT_EQ(second.name, "https://example.org/feed (1)");
    EXPECT_NE(feed_folder(state.store, server.url("/c")), feed_folder(state.store, server.url("/d")));
}

TEST_F(Subscribe, AnAddressAlreadySubscribedFilesNothing) {
    file_existing(server.url("/f"), "Mine");
    server.serve("/f", kDaily);
    const auto result = add(server.url("/f"));
    EXPECT_EQ(result.outcome, subscribe_outcome::already_subscribed);
    EXPECT_EQ(result.key, server.url("/f"));
    EXPECT_EQ(result.name, "Mine");
    EXPECT_EQ(result.message, kAlreadySubscribed);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(state.feeds.size(), 1u);
    EXPECT_EQ(folders(), std::vector<std::string>{"Mine"});
}

// The password holds the characters that would move the host if they were put in the address.
TEST_F(Subscribe, LoginReachesOnlyItsOwnHost) {
    const std::string password = "p@ss:w/rd#?";
    LoopbackServer elsewhere;
    elsewhere.serve("/feed.xml", kDaily);
    server.require_basic_auth("/private", "me", password);
    server.redirect("/private", 302, elsewhere.url("/feed.xml"));
    server.require_basic_auth("/locked", "me", password);
    server.serve("/locked", kDaily);

    const feed_login login{"me", protect_password(password)};
    ASSERT_EQ(add(server.url("/private"), login).outcome, subscribe_outcome::filed);
    const std::string expected = "Basic " + text::encode_base64("me:" + password);
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().front().header("Authorization"), expected);
    ASSERT_FALSE(elsewhere.requests().empty());
    for (const auto& request : elsewhere.requests()) EXPECT_EQ(request.header("Authorization"), "");
    const auto r = state.feeds.get(server.url("/private"));
    ASSERT_TRUE(r && r->login);
    EXPECT_EQ(r->login->user, "me");
    EXPECT_EQ(read_password(r->login->stored_password), password);
    for (const char* file : {"url.dat", "feed.dat"}) {
        const std::string content = read_file(savepath / "Daily" / file);
        EXPECT_EQ(content.find("p@ss"), std::string::npos) << file;
        EXPECT_EQ(content.find("me:"), std::string::npos) << file;
    }

    const auto wrong = add(server.url("/locked"), feed_login{"me", protect_password("guess")});
    EXPECT_EQ(wrong.message, "Got response 401 while requesting the feed.");
    EXPECT_EQ(add(server.url("/locked"), login).outcome, subscribe_outcome::filed);
}

TEST_F(Subscribe, PodcastPageIsFiledUnderTheFeedItsLookUpGives) {
    const ScopedEnv pages("QUILLET_PODCAST_PAGES_BASE", "http://localhost:" + std::to_string(server.port()));
    const ScopedEnv lookup("QUILLET_LOOKUP_BASE", server.url(""));
    const std::string page = "http://localhost:" + std::to_string(server.port()) + "/us/podcast/show/id123";
    server.serve("/lookup", R"({"resultCount":1,"results":[{"feedUrl":")" + server.url("/pod.xml") + R"("}]})",
                 "application/json");
    server.serve("/pod.xml", kDaily);
    const auto result = add(page);
    ASSERT_EQ(result.outcome, subscribe_outcome::filed) << result.message;
    // Later checks fetch the key, and a page is no feed.
    EXPECT_EQ(result.key, server.url("/pod.xml"));
    const auto asked = server.requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front().target, "/lookup?id=123&entity=podcast");
    EXPECT_EQ(asked.front().header("User-Agent").rfind("Mozilla/5.0", 0), 0u);

    // A look-up that gives nothing usable leaves the page address as it was.
    for (const std::string& answer : {std::string("not json"), std::string(R"({"results":[]})"),
                                     std::string(R"({"results":[{"feedUrl":"file:///etc/passwd"}]})")}) {
        server.serve("/lookup", answer, "application/json");
        const auto failed = add(page + "0");
        EXPECT_EQ(failed.message, "Got response 404 while requesting the feed.") << answer;
        EXPECT_EQ(server.requests().back().path, "/us/podcast/show/id1230") << answer;
    }
}

TEST_F(Subscribe, StopEndsAStalledAddWithNothingFiled) {
    server.stall("/slow");
    std::stop_source stop;
    std::thread stopper([&] {
        while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    const auto result = subscribe(state.store, state.run.version, {server.url("/slow"), {}, {}}, stop.get_token(), &progress);
    stopper.join();
    EXPECT_EQ(result.outcome, subscribe_outcome::stopped);
    EXPECT_EQ(state.feeds.size(), 0u);
    EXPECT_EQ(folders(), std::vector<std::string>{});
}

TEST_F(Subscribe, AFailedSaveLeavesNoRecord) {
    write_file(home.documents() / "not a folder", "x");
    state.settings.update([&](user_settings& s) { s.save_path = (home.documents() / "not a folder").string(); });
    server.serve("/f", kDaily);
    const auto result = add(server.url("/f"));
    EXPECT_EQ(result.outcome, subscribe_outcome::failed);
    EXPECT_EQ(result.message, kSaveFailed);
    EXPECT_EQ(state.feeds.size(), 0u);
}

TEST_F(Subscribe, AListedNameIsShownAndTheFeedIsFiledUnderItsTitle) {
    server.serve("/f", kDaily);
    const auto result = subscribe(state.store, state.run.version, {server.url("/f"), {}, "From my list"});
    EXPECT_EQ(result.name, "From my list");
    EXPECT_EQ(state.feeds.get(server.url("/f"))->display_name, "From my list");
    EXPECT_EQ(folders(), std::vector<std::string>{"Daily"});
}

// ---- changing a subscription

TEST_F(Subscribe, ANewAddressKeepsTheFeedsFolderAndSettings) {
    feed_record mine = file_existing(server.url("/old"), "Daily");
    state.feeds.update(mine.key, [](feed_record& r) {
        r.display_name = "My daily";
        r.category = "favorite";
        r.check_interval = 3600;
        r.blocked = true;
        r.next_check_due = 1e12;
        r.unseen = false;
        r.last_check_result = "Failed to update at feed retrieval stage.";
    });
    save_feed(state.store, mine.key);
    write_file(savepath / "Daily" / "downloads" / "e.mp3", "audio");
    write_file(savepath / "Daily" / "info.table", R"({"https://example.org/e.mp3":"e.mp3"})");
    server.serve("/new", kDaily);

    const auto result =
        change_subscription(state.store, state.run.version, mine.key, {server.url("/new"), feed_login{"me", protect_password("pw")}, {}}, {},
                            &progress);
    ASSERT_EQ(result.outcome, subscribe_outcome::filed) << result.message;
    EXPECT_EQ(result.key, server.url("/new"));
    EXPECT_EQ(result.name, "My daily");
    EXPECT_EQ(progress.load(), 100);
    EXPECT_FALSE(state.feeds.contains(mine.key));
    const auto r = state.feeds.get(server.url("/new"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->display_name, "My daily");
    EXPECT_EQ(r->folder_title, "Daily");
    EXPECT_EQ(r->category, "favorite");
    EXPECT_EQ(r->check_interval, 3600);
    EXPECT_TRUE(r->blocked);
    EXPECT_EQ(r->next_check_due, 1e12);
    EXPECT_FALSE(r->unseen);
    EXPECT_EQ(r->login->user, "me");
    EXPECT_EQ(r->newest_entry_title, "Second");
    EXPECT_EQ(r->last_check_result, "Success!");
    EXPECT_EQ(folders(), std::vector<std::string>{"Daily"});
    EXPECT_EQ(stored("Daily")["0"], server.url("/new"));
    EXPECT_EQ(stored("Daily")["noupdate"], true);
    EXPECT_TRUE(fs::exists(savepath / "Daily" / "downloads" / "e.mp3"));
    EXPECT_EQ(read_file(savepath / "Daily" / "info.table"), R"({"https://example.org/e.mp3":"e.mp3"})");
}

// A folder name that no title makes again: the record keeps the folder it was loaded from.
TEST_F(Subscribe, ANewAddressKeepsTheFolderOfARecordWithoutTitle) {
    write_file(savepath / "My daily " / "url.dat", R"({"0":")" + server.url("/old") + R"(","type":"rss"})");
    for (auto& r : load_feed_folders(savepath)) state.feeds.put(std::move(r));
    server.serve("/new", kDaily);
    const auto result = change_subscription(state.store, state.run.version, server.url("/old"), {server.url("/new"), {}, {}});
    ASSERT_EQ(result.outcome, subscribe_outcome::filed) << result.message;
    EXPECT_EQ(folders(), std::vector<std::string>{"My daily "});
    const auto next_start = load_feed_folders(savepath);
    ASSERT_EQ(next_start.size(), 1u);
    EXPECT_EQ(next_start[0].key, server.url("/new"));
    EXPECT_EQ(feed_folder(savepath, next_start[0]), savepath / "My daily ");
}

TEST_F(Subscribe, AChangeThatCannotBeMadeLeavesTheFeedAsItWas) {
    const feed_record mine = file_existing(server.url("/old"), "Daily");
    file_existing(server.url("/other"), "Other");
    server.serve("/gone", "gone", "text/plain", 404);
    const struct {
        const char* what;
        std::string address;
        subscribe_outcome outcome;
        std::string message;
    } cases[] = {
        {"another feed's address", server.url("/other"), subscribe_outcome::already_subscribed, kAlreadySubscribed},
        {"an address that fails", server.url("/gone"), subscribe_outcome::failed,
         "Got response 404 while requesting the feed."},
        {"no address", "example.org", subscribe_outcome::failed,
         "The URL you have entered does not contain http. this is not allowed."},
    };
    for (const auto& c : cases) {
        const auto result = change_subscription(state.store, state.run.version, mine.key, {c.address, {}, {}});
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        const auto r = state.feeds.get(mine.key);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->newest_entry_title, "Old") << c.what;
        EXPECT_EQ(stored("Daily")["0"], mine.key) << c.what;
        EXPECT_EQ(state.feeds.size(), 2u) << c.what;
    }
    EXPECT_EQ(change_subscription(state.store, state.run.version, "https://example.org/deleted", {server.url("/gone"), {}, {}}).message,
              "This feed has been deleted and can no longer be accessed.");
}

TEST_F(Subscribe, AFeedInErrorTakesTheCategoryOfItsNewAddress) {
    const feed_record mine = file_existing(server.url("/old"), "Daily");
    state.feeds.update(mine.key, [](feed_record& r) { r.category = "error"; });
    server.serve("/old", kDaily);
    ASSERT_EQ(change_subscription(state.store, state.run.version, mine.key, {mine.key, {}, {}}).outcome, subscribe_outcome::filed);
    EXPECT_EQ(state.feeds.get(mine.key)->category, "podcast");
}

}  // namespace
