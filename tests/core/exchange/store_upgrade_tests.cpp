// The upgrade of records written by older versions, on a store in a temporary folder
// whose records are read back as a start reads them.
#include "core_fixture.h"
#include "loopback_server.h"

#include "core/exchange/store_upgrade.h"
#include "core/store/feed_store.h"

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

// The entry with the audio enclosure comes first and the untitled-enclosure one is plain, so a
// record completed from this body gets category "podcast" and newest title "Two".
const std::string kTwoEpisodes =
    R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Cast</title>)"
    R"(<item><title>Two</title><enclosure url="http://a.example/2.mp3" type="audio/mpeg" length="1"/></item>)"
    R"(<item><title>One</title></item></channel></rss>)";
// None of the three items has a title. An untitled entry is named by counting from the end of the
// list, so the first of three becomes "Item 3".
const std::string kUntitledThree =
    R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Gone</title>)"
    R"(<item><description>c</description></item><item><description>b</description></item>)"
    R"(<item><description>a</description></item></channel></rss>)";
// A well-formed feed without items still completes a record: category "error", newest title
// "none", status 200.
const std::string kNoEntries = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Empty</title></channel></rss>)";

// Each test writes record folders under savepath, loads them into state.feeds, runs the upgrade,
// then checks both the memory and the files. Since the results are read back from disk, a change
// made only in memory does not pass.
class StoreUpgrade : public CoreTest {
protected:
    // The upgrade is handed the state and no folder, so the save path has to be in the settings
    // before it runs.
    void SetUp() override {
        savepath = home.documents() / "rss data";
        state.settings.update([&](user_settings& s) { s.save_path = savepath.string(); });
    }
    // A folder as an older version left it: the record as a list without category and title.
    void older_record(const std::string& folder, const std::string& address) {
        fs::create_directories(savepath / folder);
        // The values are known by their place in the list: the address comes back under the key
        // "0" and 3600 as "checklimit" once the record is rewritten.
        platform::write_file_atomically(savepath / folder / "url.dat",
                                        ordered_json::array({address, 0, 0, 3600}).dump());
    }
    // Writes the record through the store's own save, so its file has the current form. It empties
    // state.feeds at the end, so call it before loading anything a test wants to keep in memory.
    void current_record(const std::string& folder, const std::string& address, const std::string& category) {
        feed_record r;
        r.key = address;
        r.folder_title = folder;
        r.display_name = folder;
        r.category = category;
        r.newest_entry_title = "Kept";
        state.feeds.put(r);
        // save_feed gets only the address, so the record has to be in state.feeds by now.
        save_feed(state.store, address);
        state.feeds.clear();
    }
    // What a start files from the store, then the upgrade over it.
    std::size_t load_and_upgrade() {
        // The default stop token passed below can never be stopped, so this upgrade runs to the
        // end of the list. The count it returns is the upgrade's own.
        for (auto& r : load_feed_folders(savepath)) state.feeds.put(std::move(r));
        return upgrade_store(state, {}, position);
    }
    ordered_json stored(const std::string& folder) { return ordered_json::parse(read_file(savepath / folder / "url.dat")); }

    LoopbackServer server;
    fs::path savepath;
    // Starts at a number no test expects, so the checks for 4 and 2 pass only if the upgrade has
    // set it.
    std::atomic<std::size_t> position{99};
};

// Either missing field is enough to make a record an older one. The second half asks the same of
// the whole store: an empty one and one with only current records need nothing, while a single
// older record among current ones does.
TEST_F(StoreUpgrade, OlderRecordsAreFoundByAMissingCategoryOrNewestTitle) {
    feed_record r;
    r.category = "rss";
    r.newest_entry_title = "x";
    EXPECT_FALSE(is_older_record(r));
    r.newest_entry_title.reset();
    EXPECT_TRUE(is_older_record(r));
    r.newest_entry_title = "x";
    r.category.reset();
    EXPECT_TRUE(is_older_record(r));

    EXPECT_FALSE(needs_store_upgrade(state));
    current_record("New", "http://a.example/", "rss");
    for (auto& loaded : load_feed_folders(savepath)) state.feeds.put(std::move(loaded));
    EXPECT_FALSE(needs_store_upgrade(state));
    older_record("Old", "http://b.example/");
    for (auto& loaded : load_feed_folders(savepath)) state.feeds.put(std::move(loaded));
    EXPECT_TRUE(needs_store_upgrade(state));
}

TEST_F(StoreUpgrade, FetchedAnswersCompleteTheRecords) {
    server.serve("/ok", kTwoEpisodes);
    // The body of a 404 is still parsed: it supplies the newest title, while the status makes the
    // category "error".
    server.serve("/gone", kUntitledThree, "application/rss+xml", 404);
    server.serve("/empty", kNoEntries);
    // The text breaks off inside an item. The title read so far, "Half", is kept, and the category
    // is "error" although the status is 200.
    server.serve("/broken", "<rss><channel><title>Bad</title><item><title>Half");
    older_record("Ok", server.url("/ok"));
    older_record("Gone", server.url("/gone"));
    older_record("Empty", server.url("/empty"));
    older_record("Broken", server.url("/broken"));
    EXPECT_EQ(load_and_upgrade(), 4u);
    EXPECT_EQ(position.load(), 4u);
    const struct {
        const char* folder;
        const char* category;
        const char* newest;
        int status;
    } expected[] = {
        {"Ok", "podcast", "Two", 200},
        {"Gone", "error", "Item 3", 404},
        {"Empty", "error", "none", 200},
        {"Broken", "error", "Half", 200},
    };
    for (const auto& e : expected) {
        const ordered_json j = stored(e.folder);
        EXPECT_EQ(j["type"], e.category) << e.folder;
        EXPECT_EQ(j["last_ep"], e.newest) << e.folder;
        EXPECT_EQ(j["status"], e.status) << e.folder;
        EXPECT_EQ(j["checklimit"], 3600) << e.folder << ": what the record had stays";
        // The parse is stored beside the record for failed answers too.
        EXPECT_TRUE(fs::exists(savepath / e.folder / "feed.dat")) << e.folder;
    }
    // "error" and "none" count as filled in, so a feed that answered badly is not taken for an
    // older record again.
    EXPECT_FALSE(needs_store_upgrade(state));
}

TEST_F(StoreUpgrade, ACachedParseIsUsedWithoutTheNetwork) {
    // No route is served at this address; the empty request list below shows that it was not asked
    // for.
    older_record("Cached", server.url("/never"));
    parsed_feed cached;
    cached.status = 200;
    cached.feed = ordered_json{{"title", "Cached"}};
    // The entry has a title and no links, and the record ends up as "rss" where the feed with an
    // audio enclosure became "podcast".
    cached.entries = std::vector<ordered_json>{{{"title", "Stored newest"}}};
    platform::write_file_atomically(savepath / "Cached" / "feed.dat", to_json(cached).dump());
    const auto before = fs::last_write_time(savepath / "Cached" / "feed.dat");
    load_and_upgrade();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(stored("Cached")["type"], "rss");
    EXPECT_EQ(stored("Cached")["last_ep"], "Stored newest");
    EXPECT_GE(fs::last_write_time(savepath / "Cached" / "feed.dat"), before);
    EXPECT_EQ(ordered_json::parse(read_file(savepath / "Cached" / "feed.dat"))["entries"][0]["title"], "Stored newest");
}

TEST_F(StoreUpgrade, APermanentMoveOntoAFeedTheUserHasKeepsThatFeed) {
    // /old leads to an address the user already has, while /old2 and /old3 meet at one that no
    // record has yet.
    server.redirect("/old", 301, server.url("/target"));
    server.redirect("/old2", 301, server.url("/fresh"));
    server.redirect("/old3", 301, server.url("/fresh"));
    server.serve("/target", kTwoEpisodes);
    server.serve("/fresh", kTwoEpisodes);
    current_record("Mine", server.url("/target"), "favorite");
    older_record("Old", server.url("/old"));
    older_record("Old2", server.url("/old2"));
    older_record("Old3", server.url("/old3"));
    const std::string mine_before = read_file(savepath / "Mine" / "url.dat");
    // Three records are older, but the count is 4: it takes in "Mine", which needs no upgrade.
    EXPECT_EQ(load_and_upgrade(), 4u);

    EXPECT_EQ(read_file(savepath / "Mine" / "url.dat"), mine_before) << "the user's own feed is not touched";
    EXPECT_EQ(state.feeds.get(server.url("/target"))->category, "favorite");
    EXPECT_FALSE(state.feeds.contains(server.url("/old")));
    EXPECT_FALSE(fs::exists(savepath / "Old" / "url.dat")) << "the dropped feed stays dropped at the next start";

    // Two feeds moving to one new address leave one record there.
    const auto moved = state.feeds.get(server.url("/fresh"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->category, "podcast");
    // Whether the folder of Old2 or of Old3 survives is left open, so the folder is taken from the
    // record itself.
    EXPECT_EQ(stored(*moved->folder_title)["0"], server.url("/fresh"));
    // Of four records, "Old" is dropped and two become one, which leaves "Mine" and the moved
    // feed, in memory and on disk alike.
    EXPECT_EQ(state.feeds.size(), 2u);
    EXPECT_EQ(load_feed_folders(savepath).size(), 2u);
}

// No answer at all differs from a bad answer: the file stays byte for byte as it was, and the
// record still counts as older.
TEST_F(StoreUpgrade, AFeedThatCannotBeReachedIsLeftForTheNextStart) {
    older_record("Far", "http://127.0.0.1:" + std::to_string(closed_port()) + "/f");
    const std::string before = read_file(savepath / "Far" / "url.dat");
    load_and_upgrade();
    EXPECT_EQ(read_file(savepath / "Far" / "url.dat"), before);
    EXPECT_TRUE(needs_store_upgrade(state));
}

TEST_F(StoreUpgrade, AStopEndsTheUpgradeWithTheListDone) {
    server.stall("/slow");
    older_record("Slow", server.url("/slow"));
    older_record("Zed", server.url("/never"));
    for (auto& r : load_feed_folders(savepath)) state.feeds.put(std::move(r));
    std::stop_source stop;
    // The upgrade blocks on the stalled answer, so it runs on a thread of its own. The thread uses
    // stop and position by reference and must be joined before they go.
    std::thread worker([&] { upgrade_store(state, stop.get_token(), position); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the request has arrived, so that the stop falls in the middle of a fetch; the
    // ten seconds keep a failure from hanging the test.
    while (server.requests().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.request_stop();
    worker.join();
    // Both places in the list count as done although neither record was completed, so progress
    // reaches its end after a stop as well.
    EXPECT_EQ(position.load(), 2u);
    EXPECT_EQ(server.requests().size(), 1u) << "nothing more is fetched after the stop";
    EXPECT_TRUE(needs_store_upgrade(state));
}

}  // namespace
