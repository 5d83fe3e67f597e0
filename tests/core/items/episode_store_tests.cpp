// A feed's information table as the item view reads it, and the episode names and
// downloaded files it works out from it.
#include "core_fixture.h"

#include "core/store/feed_store.h"
#include "core/store/info_table.h"
#include "core/store/store_error.h"
#include "core/view/entry_filter.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

// Checks how a feed's information table, a JSON object from episode address to file name, is read,
// filled and protected from damage. The fixture registers one feed and builds its folder by hand,
// so a test can plant a table or some files, call the store or the view with the feed's key, and
// then read the table back to see what was kept. Naming writes to the table and looks at the
// downloads folder, so what lies on disk before a call decides the names that come out of it.
class EpisodeStore : public CoreTest {
protected:
    void SetUp() override {
        savepath = home.documents() / "rss data";
        state.settings.update([&](user_settings& s) { s.save_path = savepath.string(); });
        feed_record r;
        r.key = "http://x/feed";
        r.folder_title = "X";
        r.display_name = "X";
        state.feeds.put(r);
        // Spelled out by hand, so it has to agree with the feed record and save_path above;
        // otherwise the tests would plant tables where the store does not look.
        folder = savepath / "X";
        fs::create_directories(folder / "downloads");
    }
    fs::path savepath, folder;
};

TEST_F(EpisodeStore, TheTableIsEmptyWhenMissingReadWhenPresentAndRefusedWhenUnreadable) {
    EXPECT_EQ(read_info_table(folder), ordered_json::object());

    write_file(folder / "info.table", R"({"http://h/1.mp3":"One.mp3","lpq":["One.mp3",["/p/One.mp3",12]]})");
    const auto table = read_info_table(folder);
    // The table is const, and operator[] on a const JSON object may only be given keys that exist.
    EXPECT_EQ(table["http://h/1.mp3"], "One.mp3");
    // The entry is [name, [path, number]], so [1][1] is the number inside the inner pair.
    EXPECT_EQ(table["lpq"][1][1], 12);

    // Cut off JSON, valid JSON of the wrong kind, no bytes at all, and bytes that are not text. An
    // empty file counts as damage, while a missing one above reads as an empty object.
    const struct {
        const char* what;
        std::string content;
    } damaged[] = {{"torn", "{\"http://h/1.mp3\":"}, {"not a table", "[1,2]"}, {"empty", ""}, {"not text", "\x01\xff"}};
    for (const auto& d : damaged) {
        write_file(folder / "info.table", d.content);
        EXPECT_THROW(read_info_table(folder), store_error) << d.what;
        // Naming an episode neither repairs nor replaces a table it cannot read.
        EXPECT_THROW(episode_file_name(state.store, "http://x/feed", "http://h/2.mp3", "Two"), store_error) << d.what;
        // Equal bytes show that the failed naming wrote nothing.
        EXPECT_EQ(read_file(folder / "info.table"), d.content) << d.what;
    }
    fs::remove(folder / "info.table");
    // The file has to go first, since a directory cannot be made over it. The path then exists
    // without being readable, which must not pass for a missing table.
    fs::create_directory(folder / "info.table");  // there, but no file
    EXPECT_THROW(read_info_table(folder), store_error);
}

TEST_F(EpisodeStore, ManyEpisodesAreNamedInOneGoInTheOrderAsked) {
    write_file(folder / "info.table", R"({"http://h/known.mp3":"Known.mp3"})");
    const std::string long_title(300, 'a');
    // Names given earlier in the call count as taken for later requests: the second "Same" becomes
    // "Same (2).mp3". The last request repeats the first address, so it gets that name back and
    // its title "Again" is ignored.
    const auto names = episode_file_names(state.store, "http://x/feed",
                                          {{"http://h/1.mp3", "Same"},
                                           {"http://h/known.mp3", "Other title"},
                                           {"http://h/2.mp3", "Same"},
                                           {"http://h/3.mp3", "untitled"},
                                           {"http://h/4.mp3", "untitled"},
                                           {"http://h/5.mp3", long_title},
                                           {"http://h/1.mp3", "Again"}});
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], "Same.mp3");
    EXPECT_EQ(names[1], "Known.mp3") << "a known address keeps its name";
    EXPECT_EQ(names[2], "Same (2).mp3");
    EXPECT_EQ(names[3], "untitled.mp3");
    EXPECT_EQ(names[4], "untitled (2).mp3");
    // The title of 300 letters is cut to 200, and the ending is added after the cut, giving 204
    // bytes.
    EXPECT_EQ(names[5], std::string(200, 'a') + ".mp3") << "names stay below the file system's limit";
    EXPECT_EQ(names[6], "Same.mp3");
    const auto table = read_info_table(folder);
    // Seven requests hold six different addresses: one was in the table already, five are new, and
    // the repeated one adds nothing.
    EXPECT_EQ(table.size(), 6u);
    EXPECT_EQ(table["http://h/2.mp3"], "Same (2).mp3");

    // An address without a title: a random prefix and the last segment, kept short too.
    const std::string segment(400, 'b');
    // The prefix differs from run to run, so only the length and the ending can be checked. The
    // segment has no extension of its own, so the .mp3 comes from the naming.
    const std::string random_name = episode_file_name(state.store, "http://x/feed", "http://h/" + segment);
    EXPECT_LE(random_name.size(), 204u);
    EXPECT_EQ(random_name.substr(random_name.size() - 4), ".mp3");
}

TEST_F(EpisodeStore, DownloadedEntriesAreThoseWhoseEpisodeFileLiesInTheDownloadsFolder) {
    parsed_feed feed;
    // The braces around each href make an array holding one object, which is the shape the links
    // have in a parsed entry.
    feed.entries = std::vector<ordered_json>{
        {{"title", "Got it"}, {"links", {{{"href", "http://h/1.mp3"}}}}},
        {{"title", "Not yet"}, {"links", {{{"href", "http://h/2.mp3"}}}}},
        {{"title", "No audio"}, {"links", {{{"href", "http://h/page"}}}}},
        {{"title", "Named before"}, {"links", {{{"href", "http://h/ogg"}, {"type", "audio/ogg"}}}}},
        {{"title", "Got it"}, {"links", {{{"href", "http://h/3.mp3"}}}}},  // same title, own file
    };
    write_file(folder / "info.table", R"({"http://h/1.mp3":"Got it.mp3","http://h/ogg":"Stored name.ogg"})");
    write_file(folder / "downloads" / "Got it.mp3", "x");
    write_file(folder / "downloads" / "Stored name.ogg", "x");
    // The second entry's title would give this very name, but the table ties the file to no
    // address, so the entry is not counted as downloaded.
    write_file(folder / "downloads" / "Not yet.mp3", "x");  // no address's file
    write_file(folder / "downloads" / "No audio.mp3", "x");
    // One flag for each entry, in entry order. The fifth is false because its address is named
    // "Got it (2).mp3", and no such file exists.
    EXPECT_EQ(view::downloaded_entries(state.store, "http://x/feed", feed),
              (std::vector<bool>{true, false, false, true, false}));
    // Every audio episode now has its name, which a later download is saved under.
    const auto table = read_info_table(folder);
    // Files on disk block a name too: "Not yet.mp3" stands in no table entry, yet the new name
    // steps aside so that a download would not overwrite it.
    EXPECT_EQ(table["http://h/2.mp3"], "Not yet (2).mp3");
    EXPECT_EQ(table["http://h/3.mp3"], "Got it (2).mp3");
    EXPECT_FALSE(table.contains("http://h/page"));

    write_file(folder / "info.table", "{torn");
    // A torn table is an error and not a row of false flags, and the check below shows that it is
    // left as it was. An unknown feed is refused in the same way.
    EXPECT_THROW(view::downloaded_entries(state.store, "http://x/feed", feed), store_error);
    EXPECT_EQ(read_file(folder / "info.table"), "{torn");
    EXPECT_THROW(view::downloaded_entries(state.store, "http://gone/", feed), store_error);
}

}  // namespace
