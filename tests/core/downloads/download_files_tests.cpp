// The downloads on disk: listing them by feed folder, renaming one with its name in
// the information table, deleting one, and deleting them all on a worker.
#include "core/downloads/download_clearing.h"
#include "core/downloads/download_files.h"
#include "core/store/info_table.h"
#include "core/store/store_error.h"
#include "core_fixture.h"

#include <sys/resource.h>

#include <csignal>

using namespace quillet;
using namespace quillet::downloads;
namespace fs = std::filesystem;

namespace {

class Downloads : public quillet::testing::CoreTest {
protected:
    // Files lie at save path, feed folder, "downloads", name. The folders are made on the way, and
    // the full path is returned for tests that act on the file directly.
    fs::path put(const std::string& folder, const std::string& name, const std::string& content = "x") {
        const fs::path path = save_path / folder / "downloads" / name;
        fs::create_directories(path.parent_path());
        quillet::testing::write_file(path, content);
        return path;
    }
    void file_in_table(const std::string& folder, const std::string& address, const std::string& name) {
        // This also works for a feed folder that has no table yet, as several tests call it right
        // after put().
        change_info_table(save_path / folder, [&](ordered_json& t) { t[address] = name; });
    }
    ordered_json table(const std::string& folder) { return read_info_table(save_path / folder); }

    const fs::path save_path = home.documents() / "rss data";
};

TEST_F(Downloads, ListedByFolderAndName) {
    put("Zeta", "b.mp3");
    put("Zeta", "a.mp3");
    put("Alpha", "one.mp3");
    // A folder inside downloads is listed like a file. What follows must not appear: a feed with
    // an empty downloads folder, one without such a folder, a loose file beside the feeds, a file
    // next to downloads, and a plain file that is itself called downloads.
    fs::create_directories(save_path / "Alpha" / "downloads" / "sub");
    fs::create_directories(save_path / "Empty" / "downloads");
    fs::create_directories(save_path / "No downloads");
    quillet::testing::write_file(save_path / "loose.mp3", "x");
    quillet::testing::write_file(save_path / "Zeta" / "url.dat", "{}");
    quillet::testing::write_file(save_path / "Plain" / "downloads", "not a folder");

    const auto found = list_downloads(save_path);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Alpha");
    EXPECT_EQ(found[0].entries, (std::vector<std::string>{"one.mp3", "sub"}));
    EXPECT_EQ(found[1].name, "Zeta");
    EXPECT_EQ(found[1].entries, (std::vector<std::string>{"a.mp3", "b.mp3"}));
    EXPECT_EQ(download_paths(save_path, found).size(), 4u);
    // The paths follow the listing flattened: two entries of Alpha come first, so index 2 is the
    // first one of Zeta.
    EXPECT_EQ(download_paths(save_path, found)[2], save_path / "Zeta" / "downloads" / "a.mp3");

    // A save path that does not exist simply means no downloads, while one that exists but is a
    // file is an error.
    EXPECT_TRUE(list_downloads(home.documents() / "nowhere").empty());
    EXPECT_THROW(list_downloads(save_path / "loose.mp3"), store_error) << "a save path that is no folder";
}

TEST_F(Downloads, RenameTakesTheTableAlong) {
    put("Show", "Episode.mp3", "episode");
    file_in_table("Show", "https://s.test/1.mp3", "Episode.mp3");
    // This entry still carries the query of its address after the file name. It means the same
    // file, so it has to follow the rename and lose the query.
    file_in_table("Show", "https://s.test/2.mp3?x=1", "Episode.mp3?x=1");
    file_in_table("Show", "https://s.test/3.mp3", "Other.mp3");
    // This entry is an array that merely contains the old name, not an address with a file name as
    // its value. The rename leaves it as it is.
    change_info_table(save_path / "Show", [](ordered_json& t) { t["lpq"] = {"Episode.mp3", {"/p", 10}}; });

    EXPECT_EQ(rename_download(save_path, "Show", "Episode.mp3", "Renamed"), std::nullopt);
    EXPECT_EQ(read_file(save_path / "Show" / "downloads" / "Renamed"), "episode") << "no extension is added";
    EXPECT_FALSE(fs::exists(save_path / "Show" / "downloads" / "Episode.mp3"));
    const auto t = table("Show");
    EXPECT_EQ(t["https://s.test/1.mp3"], "Renamed");
    EXPECT_EQ(t["https://s.test/2.mp3?x=1"], "Renamed");
    EXPECT_EQ(t["https://s.test/3.mp3"], "Other.mp3");
    EXPECT_EQ(t["lpq"][0], "Episode.mp3");
    // The episode keeps its file: asking for its name again finds the new one.
    EXPECT_EQ(episode_file_name(save_path / "Show", "https://s.test/1.mp3", "Episode"), "Renamed");
}

TEST_F(Downloads, RenameRefusesWhatWouldLoseOrMoveAFile) {
    put("Show", "Episode.mp3", "episode");
    put("Show", "Taken.mp3", "taken");
    file_in_table("Show", "https://s.test/1.mp3", "Episode.mp3");
    const std::string bad_name = "A file name cannot be empty, \".\" or \"..\", and cannot hold \"/\".";
    const struct {
        // The expected reasons are compared as whole sentences, since the rename returns its
        // refusal as text and nullopt as success.
        std::string old_name, new_name, why;
    } cases[] = {
        {"Episode.mp3", "", bad_name},
        {"Episode.mp3", ".", bad_name},
        {"Episode.mp3", "..", bad_name},
        {"Episode.mp3", "../Episode.mp3", bad_name},
        {"Episode.mp3", "sub/Episode.mp3", bad_name},
        {"Episode.mp3", "Taken.mp3", "A file of that name already exists."},
        {"Gone.mp3", "New.mp3", "The file is no longer there."},
    };
    // The files and the table are checked again after every refusal, so a case that changed
    // something fails under its own name and does not disturb the next unnoticed.
    for (const auto& c : cases) {
        EXPECT_EQ(rename_download(save_path, "Show", c.old_name, c.new_name), c.why) << c.new_name;
        EXPECT_EQ(read_file(save_path / "Show" / "downloads" / "Episode.mp3"), "episode");
        EXPECT_EQ(read_file(save_path / "Show" / "downloads" / "Taken.mp3"), "taken");
        EXPECT_EQ(table("Show")["https://s.test/1.mp3"], "Episode.mp3");
    }
    // This is where "../Episode.mp3" would have landed, one level above downloads.
    EXPECT_FALSE(fs::exists(save_path / "Show" / "Episode.mp3"));
    // Renaming a file to its own name succeeds, although a file of that name naturally exists.
    EXPECT_EQ(rename_download(save_path, "Show", "Episode.mp3", "Episode.mp3"), std::nullopt);
}

TEST_F(Downloads, ATableThatCannotBeUpdatedKeepsTheOldName) {
    put("Show", "Episode.mp3", "episode");
    file_in_table("Show", "https://s.test/1.mp3", "Episode.mp3");

    // The table cannot be read.
    quillet::testing::write_file(save_path / "Show" / "info.table", "{damaged");
    EXPECT_EQ(rename_download(save_path, "Show", "Episode.mp3", "New.mp3"),
              "The feed's information table could not be read.");
    EXPECT_TRUE(fs::exists(save_path / "Show" / "downloads" / "Episode.mp3"));
    // The damaged table is removed and a readable one filed, so that the second half fails on
    // writing and not on reading again.
    fs::remove(save_path / "Show" / "info.table");
    file_in_table("Show", "https://s.test/1.mp3", "Episode.mp3");

    // The table cannot be written (a file size limit stands in for a full disk).
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // With a limit of one byte no table can be written, while renaming a file writes no file
    // contents and is not affected. Only the table's half of the operation fails, and the ignored
    // signal turns that into an ordinary error.
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit tiny = old_limit;
    tiny.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &tiny);
    const auto why = rename_download(save_path, "Show", "Episode.mp3", "New.mp3");
    // The limit is lifted before the checks, as it holds for the whole process and would also hit
    // whatever is written next.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(why, "The feed's information table could not be updated, so the file keeps its old name.");
    EXPECT_EQ(read_file(save_path / "Show" / "downloads" / "Episode.mp3"), "episode");
    EXPECT_FALSE(fs::exists(save_path / "Show" / "downloads" / "New.mp3"));
    // The old table must still be readable after the failed write, so the attempt may not have cut
    // it short.
    EXPECT_EQ(table("Show")["https://s.test/1.mp3"], "Episode.mp3");
}

TEST_F(Downloads, RenameInAFolderOfNoFeed) {
    put("Gone feed", "Episode.mp3");
    // Without a table there is no entry to keep in step, so the rename succeeds on the file alone.
    EXPECT_EQ(rename_download(save_path, "Gone feed", "Episode.mp3", "Kept.mp3"), std::nullopt);
    EXPECT_TRUE(fs::exists(save_path / "Gone feed" / "downloads" / "Kept.mp3"));
    EXPECT_FALSE(fs::exists(save_path / "Gone feed" / "info.table")) << "no table is made for it";
}

TEST_F(Downloads, DeleteTakesFilesNotFolders) {
    const fs::path file = put("Show", "Episode.mp3");
    const fs::path sub = save_path / "Show" / "downloads" / "sub";
    // The folder is empty on purpose: std::filesystem::remove would delete an empty folder, so the
    // refusal has to come from a check of its own.
    fs::create_directories(sub);
    EXPECT_TRUE(delete_download(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(delete_download(file)) << "already gone";
    EXPECT_FALSE(delete_download(sub));
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_TRUE(fs::is_directory(save_path / "Show" / "downloads"));
}

TEST_F(Downloads, ClearingCountsWhatWentAndWhatStayed) {
    // The numbers alternate between two feeds, 100 files in each. With the folder added below
    // there are 201 entries to work through.
    for (int i = 0; i < 200; ++i) put(i % 2 ? "Odd" : "Even", std::to_string(i) + ".mp3");
    fs::create_directories(save_path / "Odd" / "downloads" / "sub");
    download_clearing clearing(download_paths(save_path, list_downloads(save_path)));
    // The clearing runs in the test's own thread, so the counts are final when the call returns.
    clearing.run({});
    EXPECT_EQ(clearing.deleted(), 200);
    EXPECT_EQ(clearing.errors(), 1);
    // 200 of 201 entries are 99.5 percent, cut to 99. The gauge does not reach 100 even though
    // every entry has been tried.
    EXPECT_EQ(clearing.percent(), 99);
    EXPECT_EQ(clearing_report(clearing.deleted(), clearing.errors()),
              "A total of 200 files were deleted. 1 errors occurred.");
    const auto left = list_downloads(save_path);
    // Only Odd is listed, because of the folder that could not be deleted. Even still has its
    // downloads folder, but an empty one is not listed.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].entries, std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_directory(save_path / "Even" / "downloads")) << "the folders stay";

    // An empty list is a valid job: it ends at once, and its report shows zeros.
    download_clearing nothing({});
    nothing.run({});
    EXPECT_EQ(clearing_report(nothing.deleted(), nothing.errors()),
              "A total of 0 files were deleted. 0 errors occurred.");
}

}  // namespace
