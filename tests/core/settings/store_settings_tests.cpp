// What the settings screen does to the feed store: one interval for every feed, the
// test of a new save path, and writing the store there.
#include "core_fixture.h"

#include "core/settings/interval_for_all.h"
#include "core/settings/save_path_change.h"
#include "core/store/feed_store.h"
#include "core/store/info_table.h"

#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet::testing {
namespace {

// Runs the settings screen's larger changes against a real store on disk: one interval for all
// feeds, the test of a proposed save path, and the move to it. SetUp makes an old and a new folder
// and points the settings at the old one before any feed is added. add() then puts a record in
// memory and saves it, so both agree when a test begins, and stored() reads a record back from
// disk. move_save_path writes the feeds to the new folder first and switches the setting only if
// none failed.
class StoreSettings : public CoreTest {
protected:
    void SetUp() override {
        old_path = home.documents() / "rss data";
        new_path = home.home() / "elsewhere";
        fs::create_directories(old_path);
        fs::create_directories(new_path);
        // This has to come before add(), which saves into the folder named by the settings.
        state.settings.update([&](user_settings& s) { s.save_path = old_path.string(); });
    }

    // A feed filed and saved with its parse, as a check leaves it.
    feed_record add(const std::string& key, const std::string& name, bool blocked = false) {
        // The caller gets a copy, which does not follow later changes in the store. The tests use
        // it to find the feed's folder, which depends on its name and not on the interval or due
        // time.
        feed_record r;
        r.key = key;
        r.folder_title = name;
        r.display_name = name;
        r.category = "rss";
        r.blocked = blocked;
        // A block is held by a due time far in the future, 4e9 seconds, while an ordinary feed is
        // long overdue at 1000.
        r.next_check_due = blocked ? 4e9 : 1000;
        parsed_feed parse;
        parse.status = 200;
        parse.feed = ordered_json{{"title", name}};
        parse.entries = std::vector<ordered_json>{ordered_json{{"title", "First"}}};
        state.feeds.put(r);
        // Handing over the parse makes the cached feed, "feed.dat", part of what is saved, and the
        // tests of the move compare that file.
        save_feed(state.store, key, &parse);
        return r;
    }

    ordered_json stored(const fs::path& save_path, const feed_record& r) {
        return ordered_json::parse(read_file(feed_folder(save_path, r) / "url.dat"));
    }

    fs::path old_path, new_path;
};

TEST_F(StoreSettings, OneIntervalForEveryFeedKeepsBlocksInPlace) {
    const auto open = add("k1", "Open");
    const auto blocked = add("k2", "Blocked", true);
    // The last argument is the current time, so the open feed is next due at 5000.5 + 86400 =
    // 91400.5. The blocked feed takes the new interval but keeps its due time.
    const auto changed = set_interval_on_all_feeds(state.feeds, 86400, 5000.5);
    EXPECT_EQ(changed, (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(state.feeds.get("k1")->check_interval, 86400);
    EXPECT_DOUBLE_EQ(state.feeds.get("k1")->next_check_due, 5000.5 + 86400);
    EXPECT_EQ(state.feeds.get("k2")->check_interval, 86400);
    EXPECT_EQ(state.feeds.get("k2")->next_check_due, 4e9) << "a new due time would lift the block";
    EXPECT_TRUE(state.feeds.get("k2")->blocked);

    // Until now only the records in memory have changed. Saving is a second step that takes the
    // returned keys and gives back the names of feeds it could not write; an empty list means
    // success.
    EXPECT_TRUE(save_feed_records(state.store, changed).empty());
    EXPECT_EQ(stored(old_path, open)["checklimit"], 86400);
    EXPECT_EQ(stored(old_path, blocked)["checklimit"], 86400);
    EXPECT_EQ(stored(old_path, blocked)["last_check"], 4e9);
    EXPECT_EQ(stored(old_path, blocked)["noupdate"], true);
    EXPECT_EQ(state.settings.get(&user_settings::check_interval), 7200) << "the shared interval waits for saving";
}

TEST_F(StoreSettings, RecordsThatCannotBeSavedAreNamedAndTheRestSaved) {
    add("k1", "First");
    add("k2", "Second");
    // The third feed follows the failing one, to show that one failure does not end the loop.
    add("k3", "Third");
    // A folder where "url.dat" should be makes that one write fail.
    fs::remove(feed_folder(old_path, *state.feeds.get("k2")) / "url.dat");
    fs::create_directories(feed_folder(old_path, *state.feeds.get("k2")) / "url.dat");
    const auto changed = set_interval_on_all_feeds(state.feeds, 60, 0);
    // Failures are reported by the name shown to the user, not by key.
    EXPECT_EQ(save_feed_records(state.store, changed), (std::vector<std::string>{"Second"}));
    EXPECT_EQ(stored(old_path, *state.feeds.get("k3"))["checklimit"], 60) << "the ones after it are saved";
    app_state empty;
    EXPECT_TRUE(set_interval_on_all_feeds(empty.feeds, 60, 0).empty());
}

TEST_F(StoreSettings, WritabilityTestNeverTouchesAUsersFile) {
    // A file with such an ordinary name must survive the test, which has to create a file of its
    // own in the same folder.
    write_file(new_path / "test.txt", "the user's own notes");
    EXPECT_TRUE(folder_is_writable(new_path));
    EXPECT_EQ(read_file(new_path / "test.txt"), "the user's own notes");
    std::vector<std::string> left;
    // Listing the folder shows both that the user's file is still there and that the trial file is
    // gone.
    for (const auto& e : fs::directory_iterator(new_path)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"test.txt"})) << "nothing of the test is left behind";
}

TEST_F(StoreSettings, FoldersThatCannotBeTheSavePathAreRefused) {
    write_file(new_path / "a file", "x");
    const fs::path read_only = home.home() / "read only";
    fs::create_directories(read_only);
    ::chmod(read_only.c_str(), 0555);
    const bool permissions_hold = ::access(read_only.c_str(), W_OK) != 0;  // not for root
    // The folder may be the current path or one above it, but not one below it. Where a path is
    // refused, the text names the very path chosen.
    const struct {
        const char* what;
        fs::path chosen;
        std::optional<std::string> refusal;
    } cases[] = {
        {"a writable folder", new_path, std::nullopt},
        {"the current path itself", old_path, std::nullopt},
        {"a folder above the current path", home.documents(), std::nullopt},
        {"a file", new_path / "a file", (new_path / "a file").string() + " is a file, not a folder."},
        {"missing", new_path / "missing", (new_path / "missing").string() + " does not appear to be writable."},
        {"a folder no file can be made in", "/proc", "/proc does not appear to be writable."},
        {"inside the current path", old_path / "inner",
         (old_path / "inner").string() + " is inside your current save path, " + old_path.string() +
             ". Please choose a folder outside it."},
    };
    // The inner folder is created so that it is refused for its place and not for being missing.
    fs::create_directories(old_path / "inner");
    for (const auto& c : cases) EXPECT_EQ(save_path_refusal(old_path, c.chosen), c.refusal) << c.what;
    // Root can write regardless of the mode bits, so there the read-only folder would rightly
    // count as writable and this check is left out.
    if (permissions_hold) {
        EXPECT_EQ(save_path_refusal(old_path, read_only), read_only.string() + " does not appear to be writable.");
    }
    ::chmod(read_only.c_str(), 0755);
}

// A blocked feed is never saved by a check, so only writing the store at once keeps it.
TEST_F(StoreSettings, NewSavePathGetsEveryFeedBeforeTheSwitch) {
    const auto open = add("k1", "Open");
    const auto blocked = add("k2", "Blocked", true);
    // The table of downloaded files lies in the feed's folder beside its record and cached feed,
    // and it has to reach the new path too.
    change_info_table(state.store, "k1", [](ordered_json& t) { t["https://e.org/1.mp3"] = "First.mp3"; });
    write_file(feed_folder(old_path, open) / "downloads" / "First.mp3", "audio");

    // The last member says whether downloads are to be moved; here they are not.
    const save_path_move move{old_path, new_path, false};
    const auto result = move_save_path(state.feeds, state.settings, move);
    EXPECT_TRUE(result.switched);
    EXPECT_EQ(result.feeds_written, 2u);
    EXPECT_EQ(state.save_path(), new_path);
    EXPECT_EQ(stored(new_path, blocked)["noupdate"], true);
    EXPECT_EQ(stored(new_path, blocked)["last_check"], 4e9);
    // The cached feed must arrive byte for byte, since the new path is read from now on.
    EXPECT_EQ(read_file(feed_folder(new_path, open) / "feed.dat"), read_file(feed_folder(old_path, open) / "feed.dat"));
    EXPECT_EQ(read_info_table(feed_folder(new_path, open))["https://e.org/1.mp3"], "First.mp3");
    EXPECT_TRUE(fs::exists(feed_folder(old_path, open) / "downloads" / "First.mp3")) << "downloads stay unless asked";
    // The question is asked of a given path: the records are the same, but only the old folder
    // holds an audio file.
    EXPECT_TRUE(feeds_have_downloads(state.feeds, old_path));
    EXPECT_FALSE(feeds_have_downloads(state.feeds, new_path));

    // What the next start reads.
    std::vector<std::string> keys;
    for (const auto& r : load_feed_folders(new_path)) keys.push_back(r.key);
    // The order is part of the check: "Blocked" comes before "Open", although it was added second.
    EXPECT_EQ(keys, (std::vector<std::string>{"k2", "k1"}));
    EXPECT_EQ(describe_save_path_move(move, result, true),
              "Your save path is now " + new_path.string() +
                  ". The records and cached feeds of your 2 feeds were written there. Your downloads stay in " +
                  old_path.string() + ". Nothing was removed from " + old_path.string() + ".");
}

TEST_F(StoreSettings, DownloadsMoveWhenAskedButNeverOverAFile) {
    const auto first = add("k1", "First");
    const auto second = add("k2", "Second");
    // The first feed's file has a free place to go to. The second feed's file meets one of the
    // same name, so both copies must stay where they are with their own contents.
    write_file(feed_folder(old_path, first) / "downloads" / "a.mp3", "a");
    write_file(feed_folder(old_path, second) / "downloads" / "b.mp3", "old b");
    write_file(feed_folder(new_path, second) / "downloads" / "b.mp3", "new b");
    // The record carries the same key, so the existing folder counts as this feed's own and may be
    // written. With another key the move would fail, as in the next test.
    write_file(feed_folder(new_path, second) / "url.dat", record_to_json(second).dump());  // the same feed, earlier

    const save_path_move move{old_path, new_path, true};
    const auto result = move_save_path(state.feeds, state.settings, move);
    // Downloads that stay behind do not hold up the switch; only records and cached feeds that
    // cannot be written do.
    EXPECT_TRUE(result.switched);
    EXPECT_EQ(read_file(feed_folder(new_path, first) / "downloads" / "a.mp3"), "a");
    EXPECT_FALSE(fs::exists(feed_folder(old_path, first) / "downloads" / "a.mp3"));
    EXPECT_EQ(read_file(feed_folder(new_path, second) / "downloads" / "b.mp3"), "new b");
    EXPECT_EQ(read_file(feed_folder(old_path, second) / "downloads" / "b.mp3"), "old b");
    // The feed is listed even though its records did arrive, so that the text can say where its
    // audio still is.
    EXPECT_EQ(result.downloads_left, (std::vector<std::string>{"Second"}));
    EXPECT_EQ(describe_save_path_move(move, result, true),
              "Your save path is now " + new_path.string() +
                  ". The records and cached feeds of your 2 feeds were written there. The downloads of Second could "
                  "not all be moved and stay in " +
                  old_path.string() + ". Nothing else was removed from " + old_path.string() + ".");
}

TEST_F(StoreSettings, AFeedThatCannotBeWrittenKeepsTheOldPath) {
    const auto first = add("k1", "First");
    add("k2", "Second");
    // The new path already holds another feed's folder of the same name.
    feed_record other = first;
    // The folder name is the same but the key differs, so writing here would destroy another
    // feed's record.
    other.key = "https://other.example/feed";
    write_file(feed_folder(new_path, first) / "url.dat", record_to_json(other).dump());

    const save_path_move move{old_path, new_path, false};
    const auto result = move_save_path(state.feeds, state.settings, move);
    // "Second" could be written, yet one failure is enough to keep the old path; otherwise "First"
    // would be missing at the next start.
    EXPECT_FALSE(result.switched);
    EXPECT_EQ(result.failed, (std::vector<std::string>{"First"}));
    EXPECT_EQ(state.save_path(), old_path);
    EXPECT_EQ(ordered_json::parse(read_file(feed_folder(new_path, first) / "url.dat"))["0"], other.key)
        << "the other feed's record is kept";
    EXPECT_EQ(describe_save_path_move(move, result, false),
              "Your feeds could not all be written to " + new_path.string() + ", so your save path stays " +
                  old_path.string() + ". These feeds could not be written: First.");
}

// Folders of a store copied from another system: a name that is no UTF-8, and one of
// blanks. A move that fails takes back the folders it made; one that succeeds writes each
// feed into a folder of the same name.
TEST_F(StoreSettings, FeedsInFoldersOfAnyNameMoveAndAFailedMoveTakesBackWhatItMade) {
    // A lone E9 byte is not valid UTF-8, so treating the name as text on the way could change it
    // or fail.
    const std::vector<std::string> odd = {"Caf\xE9", "   "};
    for (std::size_t i = 0; i < odd.size(); ++i) {
        const std::string n = std::to_string(i);
        // The record holds no title, so the folder's name can be learned only from the folder
        // itself.
        write_file(old_path / odd[i] / "url.dat", R"({"0":"http://127.0.0.1:9/)" + n + R"(","type":"rss"})");
        write_file(old_path / odd[i] / "feed.dat", "cached " + n);
    }
    // These folders were written by hand, past the store, so their records must be loaded into
    // memory before a move can see them.
    for (auto& r : load_feed_folders(old_path)) state.feeds.put(std::move(r));
    add("k1", "First");
    add("k2", "Music");
    const fs::path taken = home.home() / "taken";
    // Another feed's key in the folder "First" makes exactly one feed fail, which is what calls
    // for taking back the rest.
    write_file(taken / "First" / "url.dat", R"({"0":"https://other.example/feed","title":"First"})");
    write_file(taken / "Music" / "song.mp3", "the user's");  // a folder a feed's name happens to take

    const auto failed = move_save_path(state.feeds, state.settings, {old_path, taken, false});
    EXPECT_EQ(failed.failed, std::vector<std::string>{"First"}) << "the others were written";
    const auto entries = [](const fs::path& folder) {
        // A set makes the comparison independent of the order in which the system lists the
        // folder.
        return std::set<fs::path>(fs::directory_iterator(folder), fs::directory_iterator());
    };
    EXPECT_EQ(entries(taken), (std::set<fs::path>{taken / "First", taken / "Music"})) << "and taken back";
    // This folder was there before the move, so only what the move put into it is removed. The
    // folder and the song stay.
    EXPECT_EQ(entries(taken / "Music"), std::set<fs::path>{taken / "Music" / "song.mp3"});
    EXPECT_EQ(state.save_path(), old_path);

    // The same records are moved again, to a free folder, which also shows that the failed attempt
    // left them usable.
    EXPECT_TRUE(move_save_path(state.feeds, state.settings, {old_path, new_path, false}).switched);
    for (std::size_t i = 0; i < odd.size(); ++i)
        EXPECT_EQ(read_file(new_path / odd[i] / "feed.dat"), "cached " + std::to_string(i));
    std::set<fs::path> folders;
    // The folder is worked out from each record as reloaded, so a name changed on the way would
    // give a different path here.
    for (const auto& r : load_feed_folders(new_path)) folders.insert(feed_folder(new_path, r));
    EXPECT_EQ(folders, (std::set<fs::path>{new_path / odd[0], new_path / odd[1], new_path / "First", new_path / "Music"}));
}

TEST_F(StoreSettings, AStoppedWriteKeepsTheOldPath) {
    add("k1", "First");
    std::stop_source stop;
    // The stop is requested before the move begins, so the result does not depend on how fast the
    // writing is.
    stop.request_stop();
    const auto result = move_save_path(state.feeds, state.settings, {old_path, new_path, false}, stop.get_token());
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.switched);
    EXPECT_EQ(state.save_path(), old_path);
}

TEST_F(StoreSettings, AnEmptyStoreJustSwitches) {
    const save_path_move move{old_path, new_path, false};
    const auto result = move_save_path(state.feeds, state.settings, move);
    EXPECT_TRUE(result.switched);
    // With no feeds there is nothing to count, and the text stops after naming the path.
    EXPECT_EQ(describe_save_path_move(move, result, false), "Your save path is now " + new_path.string() + ".");
}

// Checks go on while the store is written; every feed still reaches the new path.
TEST_F(StoreSettings, ChecksMayChangeRecordsWhileTheStoreIsWritten) {
    std::vector<std::string> keys;
    // Forty feeds make the writing long enough for the other thread's changes to fall into it.
    for (int i = 0; i < 40; ++i) {
        const std::string number = std::to_string(i);
        keys.push_back(add("k" + number, "Feed " + number).key);
    }
    // The flag is read and written by two threads, so it has to be atomic.
    std::atomic<bool> done{false};
    std::thread checker([&] {
        // The rounds go on until the flag is set, giving each feed a status that changes from
        // round to round, between 200 and 299. Only that field is touched, so names and folders
        // stay the same.
        for (int round = 1; !done; ++round)
            for (const auto& key : keys)
                state.feeds.update(key, [&](feed_record& r) { r.http_status = 200 + round % 100; });
    });
    const auto result = move_save_path(state.feeds, state.settings, {old_path, new_path, false});
    // The flag must be set before join(), or the other thread would never leave its loop. The
    // checks come after the join, so no failed check can leave the thread running.
    done = true;
    checker.join();
    EXPECT_TRUE(result.switched);
    EXPECT_EQ(load_feed_folders(new_path).size(), 40u);
}

}  // namespace
}  // namespace quillet::testing
