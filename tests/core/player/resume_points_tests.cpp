// Resume points in a feed's information table, the settings' stream cache and the
// shares played in this run.
#include "core/player/resume_points.h"
#include "core/settings/settings_file.h"
#include "core/store/feed_store.h"
#include "core/store/info_table.h"
#include "core_fixture.h"

using namespace quillet;
using namespace quillet::player;
namespace fs = std::filesystem;

namespace {

// Checks the three places that remember how far something was played: the one resume point in a
// feed's table, the list of stream positions in the settings, and the played shares in the feed
// record. Looking up a resume point takes several possible names for an episode, asks the feed's
// table first and then the streams. The fixture registers one feed and makes its folder, so the
// tests can file points through the functions or plant stored data and see what is found.
class ResumePoints : public quillet::testing::CoreTest {
protected:
    void SetUp() override {
        state.settings.update([&](user_settings& s) { s.save_path = (home.documents() / "rss data").string(); });
        // Needed by the test that saves the settings and reads the file back.
        state.run.settings_file = home.documents() / "Quillet RSS Settings.dat";
        feed_record r;
        r.key = "http://feeds.test/show";
        r.folder_title = "Show";
        state.feeds.put(r);
        // folder() asks the store by key, so the feed has to be registered first.
        fs::create_directories(folder());
    }
    fs::path folder() { return feed_folder(state.store, key); }
    // Returns a copy, so it has to be called again after each change.
    std::vector<stream_position> streams() { return state.settings.get(&user_settings::stream_positions); }
    const std::string key = "http://feeds.test/show";
};

TEST_F(ResumePoints, AFeedKeepsOneResumePointInItsTable) {
    EXPECT_FALSE(find_resume_point(state, key, {"ep.mp3"}));
    file_resume_point(state, key, {"ep.mp3", "/x/downloads/ep.mp3", 1234});
    file_resume_point(state, key, {"two.mp3", "/x/downloads/two.mp3", 99});
    const auto table = read_info_table(folder());
    // The stored form is [name, [source, position]] under a single key, which is why filing
    // "two.mp3" drops the point for "ep.mp3".
    EXPECT_EQ(table["lpq"], ordered_json::parse(R"(["two.mp3", ["/x/downloads/two.mp3", 99]])"));
    EXPECT_EQ(find_resume_point(state, key, {"two.mp3"}), (resume_point{"two.mp3", "/x/downloads/two.mp3", 99}));
    EXPECT_FALSE(find_resume_point(state, key, {"ep.mp3"})) << "each filing replaces the last";
}

TEST_F(ResumePoints, DamagedOrForeignEntriesAreNoResumePoint) {
    // In turn: no list, no inner pair, no position, a position that is text, and a name that is a
    // number.
    for (const char* stored : {R"(0)", R"(["a"])", R"(["a", ["b"]])", R"(["a", ["b", "c"]])", R"([1, ["b", 2]])"})
        EXPECT_FALSE(stored_resume_point(ordered_json{{"lpq", ordered_json::parse(stored)}})) << stored;
    // A position stored as a floating-point number is still accepted.
    EXPECT_TRUE(stored_resume_point(ordered_json{{"lpq", ordered_json::parse(R"(["a", ["b", 2.0]])")}}));

    platform::write_file_atomically(folder() / "info.table", "{not json");
    state.settings.update([](user_settings& s) { s.stream_positions = {{"http://s/a.mp3", "http://s/a.mp3", 7}}; });
    // read_info_table throws on such a table, but the lookup must carry on to the streams.
    EXPECT_EQ(find_resume_point(state, key, {"http://s/a.mp3"})->position, 7) << "the streams still count";
    EXPECT_FALSE(find_resume_point(state, "http://gone.test/", {"x.mp3"}));
}

TEST_F(ResumePoints, TheFeedsPointComesBeforeTheStreams) {
    // The same address twice with different positions, to show which of the two is taken.
    state.settings.update([](user_settings& s) {
        s.stream_positions = {{"http://s/a.mp3", "http://s/a.mp3", 10}, {"http://s/a.mp3", "http://s/a.mp3", 20}};
    });
    EXPECT_EQ(find_resume_point(state, key, {"a.mp3", "http://s/a.mp3"})->position, 10) << "the first stream";
    file_resume_point(state, key, {"http://s/a.mp3", "http://s/a.mp3", 30});
    // The feed's 30 wins although the streams still hold 10 and 20 for that address.
    EXPECT_EQ(find_resume_point(state, key, {"a.mp3", "http://s/a.mp3"})->position, 30);
}

TEST_F(ResumePoints, StreamsAreKeyedByTheirAddressWithoutHeaders) {
    // As older settings files hold them: the address text carries the request headers.
    const std::string with_headers = "http://s/old.mp3\r\nUser-Agent: x\r\nPragma: no-cache\r\n";
    state.settings.update([&](user_settings& s) { s.stream_positions = {{with_headers, with_headers, 500}}; });
    // Both the address and the source come back cut at the first line break, so the plain address
    // finds the old entry.
    EXPECT_EQ(find_resume_point(state, key, {"http://s/old.mp3"}),
              (resume_point{"http://s/old.mp3", "http://s/old.mp3", 500}));
    update_stream_position(state, "http://s/old.mp3", 900);
    EXPECT_EQ(streams()[0].position, 900);
    // The update found the entry by its plain address, and its source is now stored without the
    // headers.
    EXPECT_EQ(streams()[0].source, "http://s/old.mp3");
    // A bare line feed ends the address too, not only a carriage return.
    EXPECT_EQ(stream_address("http://a/b.mp3\nX: y"), "http://a/b.mp3");
}

TEST_F(ResumePoints, MoreThanTenStreamsKeepTheLastNineBeforeANewOne) {
    // Replaces the list by n streams whose address and position are their index, so the survivors
    // can be told apart.
    const auto fill = [&](int n) {
        state.settings.update([n](user_settings& s) {
            s.stream_positions.clear();
            for (int i = 0; i < n; ++i) {
                const std::string a = "http://s/" + std::to_string(i);
                s.stream_positions.push_back({a, a, i});
            }
        });
    };
    fill(11);
    remember_stream(state, "http://s/new");
    ASSERT_EQ(streams().size(), 10u);
    // Of the streams 0 to 10 the last nine, 2 to 10, are kept, and the new one makes ten.
    EXPECT_EQ(streams().front().address, "http://s/2");
    EXPECT_EQ(streams().back(), (stream_position{"http://s/new", "http://s/new", 0}));

    fill(10);
    remember_stream(state, "http://s/new");
    // Nothing is dropped at exactly ten, so the list can reach eleven; the next new stream then
    // cuts it.
    EXPECT_EQ(streams().size(), 11u) << "ten are not more than ten";

    // They reach the settings file as [address, [source, position]].
    save_settings(state.settings, state.run);
    const auto stored = ordered_json::parse(read_file(state.run.settings_file));
    // The settings file is one JSON array, and the streams are its element 18, so this check
    // depends on the order in which settings are saved.
    EXPECT_EQ(stored[18].back(), ordered_json::parse(R"(["http://s/new", ["http://s/new", 0]])"));
}

TEST_F(ResumePoints, PlayedSharesMatchByNameTailOrAddress) {
    record_played_share(state, key, "ep.mp3", 30);
    record_played_share(state, key, "ep.mp3", 60);
    record_played_share(state, key, "http://s/dir/other.mp3", 45);
    record_played_share(state, key, "C:\\old\\win.mp3", 12);
    record_played_share(state, "http://gone.test/", "x.mp3", 50);  // no such feed: nothing
    const auto played = state.feeds.get(key)->played_files;
    // Both shares of "ep.mp3" are kept as records of their own, and the unknown feed added none.
    ASSERT_EQ(played.size(), 4u);

    EXPECT_EQ(played_share(played, "ep.mp3", ""), 60) << "a file left twice: the latest leave";
    EXPECT_EQ(played_share(played, "other.mp3", ""), 45) << "an address's last segment";
    // The name "x.mp3" matches nothing here, so the share is found by the address alone.
    EXPECT_EQ(played_share(played, "x.mp3", "http://s/dir/other.mp3"), 45) << "the stream's address";
    // A backslash separates names as well, so a stored Windows path is matched by its last part.
    EXPECT_EQ(played_share(played, "win.mp3", ""), 12);
    EXPECT_FALSE(played_share(played, "EP.mp3", "")) << "letter case counts";
    EXPECT_EQ(source_name("/a/b/c.mp3"), "c.mp3");
    // Without a separator the whole text is the name.
    EXPECT_EQ(source_name("plain"), "plain");
}

}  // namespace
