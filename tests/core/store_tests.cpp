/*
 * Checks how feed records, cached parses and episode names get to disk and back, each test working
 * in a fresh save folder below the test home. A test usually puts a record into the in-memory
 * table, lets save_feed write url.dat and perhaps feed.dat into that feed's folder, and then reads
 * the files directly or through the loaders. Episode names take a second path: they are handed out
 * through info.table in the same folder, which has to exist for the table to be kept. Other tests
 * feed in damaged, outdated or extreme files, kill a writer midway, or let two threads save one
 * record.
 */
#include "core_fixture.h"

#include "core/store/cached_feeds.h"
#include "core/store/feed_store.h"
#include "core/store/info_table.h"
#include "core/store/passwords.h"
#include "core/store/store_error.h"
#include "core/store/stored_json.h"
#include "core/text/base64.h"
#include "platform/protect.h"

#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace quillet::testing {
namespace {

// Points the save path of the settings at a folder of its own, so that whatever goes through
// state.store lands where the test can look. The blank in "rss data" also puts a path with a space
// through every test.
class Store : public CoreTest {
protected:
    void SetUp() override {
        savepath = home.documents() / "rss data";
        fs::create_directories(savepath);
        state.settings.update([&](user_settings& s) { s.save_path = savepath.string(); });
    }

    // Puts a record into the table only; no feed folder is written until save_feed is called or
    // the test makes one. The returned record is a copy that does not follow later updates of the
    // table, so tests use its key and fetch the current state again.
    feed_record add(const std::string& key, std::optional<std::string> title, std::string show_as = "") {
        feed_record r;
        r.key = key;
        r.folder_title = std::move(title);
        r.display_name = std::move(show_as);
        r.category = "rss";
        state.feeds.put(r);
        return r;
    }

    fs::path savepath;
};

TEST_F(Store, SafeFileNamesFromTitles) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://feeds.bbci.co.uk/news/rss.xml", "bbci.co.uk, "},
        {"http://www.example.com/feed?x=1", "example.com, "},
        {"News: Today!", "News_ Today"},
        {"Ends in _ ", "Ends in _"},  // trailing "_" go first, then the blanks
        {"Ends in _ _", "Ends in _"},
                {"a/b\\c?d&e", "a_b_c_d_e"},
        {"Ünïcödé 日本語 (2).-,'", "Ünïcödé 日本語 (2).-,'"},
        // Names that would point at the save path or its parent get a safe one.
        {"", "untitled"},
        {".", "untitled"},
        {"..", "untitled"},
        {" . ", "untitled"},
        {"!!!", "untitled"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_file_name(in), out) << in;
    // 255 bytes is the longest file name that the usual Linux file systems take.
    EXPECT_LE(safe_file_name(std::string(400, 'x')).size(), 255u);
    // The dots may stay because both slashes are replaced: what is left is a single path component
    // and cannot climb.
    EXPECT_EQ(safe_file_name("../../etc"), ".._.._etc");
}

// The folder is spelled "bbcico.uk", which is not the label "bbci.co.uk, " that safe_file_name
// makes of the same address. feed_folder and save_feed have to agree on this spelling, or a feed
// would be saved in one folder and looked for in another.
TEST_F(Store, FolderOfARecordWithoutTitleComesFromItsDomain) {
    auto r = add("https://feeds.bbci.co.uk/news/rss.xml", std::nullopt);
    EXPECT_EQ(feed_folder(savepath, r), savepath / "bbcico.uk");
    save_feed(state.store, r.key);
    EXPECT_TRUE(fs::exists(savepath / "bbcico.uk" / "url.dat"));
    // Saving a record also makes the downloads folder, even when there is no episode yet.
    EXPECT_TRUE(fs::is_directory(savepath / "bbcico.uk" / "downloads"));
}

// A label is compared with display names and titles, case included, so "shown" finds nothing. A
// label that starts with "ERROR: Unavailable: " carries the key itself, which is returned although
// the table has no such feed.
TEST_F(Store, FindFeedByNameMapsLabelsBackToKeys) {
    add("http://a/feed", "A title", "Shown");
    add("http://b/feed", "B", "Shown");
    add("http://c/feed", "Shown only by title", "Other");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Shown", "http://a/feed"},  // the first in table order wins
        {"A title", "http://a/feed"},
        {"Shown only by title", "http://c/feed"},
        {"shown", std::nullopt},
        {"ERROR: Unavailable: http://not/in/table", "http://not/in/table"},
    };
    for (const auto& [label, key] : cases) EXPECT_EQ(find_feed_by_name(state.feeds, label), key) << label;
}

TEST_F(Store, SaveFeedWritesRecordWithoutRunTimeKeysAndEmptiesTheReason) {
    auto r = add("http://x/feed", "X");
    state.feeds.update(r.key, [](feed_record& rec) {
        rec.check_running = true;
        rec.played_files.push_back({"a.mp3", 50});
        rec.feed = std::make_shared<parsed_feed>();
    });
    save_feed(state.store, r.key);
    auto stored = ordered_json::parse(read_file(savepath / "X" / "url.dat"));
    // The key of the record is stored under the name "0".
    EXPECT_EQ(stored["0"], "http://x/feed");
    EXPECT_FALSE(stored.contains("thread") || stored.contains("files") || stored.contains("feed"));
    // The record does hold a parse at this point, but none was passed to save_feed, so no cache
    // file appears.
    EXPECT_FALSE(fs::exists(savepath / "X" / "feed.dat"));

    parsed_feed f;
    f.status = 200;
    f.bozo = true;
    f.bozo_exception = "mismatched tag";
    f.feed = ordered_json{{"title", "T"}};
    f.entries = std::vector<ordered_json>{};
    save_feed(state.store, r.key, &f);
    auto cached = parsed_feed_from_json(ordered_json::parse(read_file(savepath / "X" / "feed.dat")));
    EXPECT_EQ(channel_title(cached), "T");
    // The bozo flag can be stored, but the text of the reason is emptied on the way to disk.
    EXPECT_TRUE(cached.bozo_exception.empty());

    save_feed(state.store, r.key);  // without a parse the cached one stays
    EXPECT_TRUE(fs::exists(savepath / "X" / "feed.dat"));
    // save_feed looks the record up by its key, so a key that is not in the table is an error and
    // not a new feed.
    EXPECT_THROW(save_feed(state.store, "http://unknown/"), store_error);
}

// The record itself is never given a parse here, so cached_feed has only the file to go by and
// each damaged form has to be turned down while reading.
TEST_F(Store, ATornOrEmptyCachedFeedIsNotLoaded) {
    auto r = add("http://x/feed", "X");
    parsed_feed f;
    f.status = 200;
    f.feed = ordered_json{{"title", "T"}};
    // The accented letter and the quotes bring in text beyond ASCII and an escape, so the
    // comparison below covers how strings are written too.
    f.entries = std::vector<ordered_json>{ordered_json{{"title", "Caf\u00e9 \"one\""}}, ordered_json{{"title", "two"}}};
    save_feed(state.store, r.key, &f);
    const std::string whole = read_file(savepath / "X" / "feed.dat");
    EXPECT_EQ(whole, to_json(f).dump()) << "streamed as the library writes it";

    // "null" differs from the other rows: it is valid JSON and parses, but a cached feed has to be
    // an object.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"torn", whole.substr(0, whole.size() / 2)},
        {"torn before its last brace", whole.substr(0, whole.size() - 1)},
        {"empty", ""},
        {"zeros", std::string(4096, '\0')},
        {"no object", "null"},
    };
    for (const auto& [what, content] : damaged) {
        write_file(savepath / "X" / "feed.dat", content);
        EXPECT_FALSE(cached_feed(state.store, r.key)) << what;
        EXPECT_FALSE(state.feeds.get(r.key)->feed) << what << ": not loaded";
    }
}

// Follows one parse through its life: whole in the record until it is stored, then only a summary
// in memory, with the full parse read from feed.dat when asked for. If storing fails the whole
// parse must stay, as there would be no other copy to read.
TEST_F(Store, AStoredParseIsHeldAsItsSummaryAndReadBackWhole) {
    auto r = add("http://x/feed", "X");
    parsed_feed f;
    f.status = 200;
    f.href = "http://x/final";
    f.feed = ordered_json{{"title", "T"}};
    f.entries = std::vector<ordered_json>{ordered_json{{"title", "Ep"}, {"links", {{{"href", "http://x/1.mp3"}}}}}};
    const auto whole = std::make_shared<const parsed_feed>(f);
    state.feeds.update(r.key, [&](feed_record& rec) { rec.feed = whole; });
    // No feed.dat exists yet, and equal shared pointers mean that the very object in the record is
    // handed out, not a copy.
    EXPECT_EQ(cached_feed(state.store, r.key), whole) << "held whole until it is stored";

    save_feed(state.store, r.key, whole.get());
    const auto held = state.feeds.get(r.key)->feed;
    ASSERT_TRUE(held);
    EXPECT_FALSE(held.whole());
    EXPECT_EQ(held->status, 200);
    EXPECT_EQ(held->href, "http://x/final");
    EXPECT_EQ(held->channel, f.feed);
    // The test sets no category on the parse and the record says "rss"; "podcast" is what the
    // summary makes of a parse whose entry links to an .mp3.
    EXPECT_EQ(held->category, "podcast");
    const auto read_back = cached_feed(state.store, r.key);
    ASSERT_TRUE(read_back);
    EXPECT_EQ(to_json(*read_back), to_json(f));

    // A parse that cannot be stored stays whole, so this run still shows it.
    state.feeds.update(r.key, [&](feed_record& rec) { rec.feed = whole; });
    fs::remove(savepath / "X" / "feed.dat");
    // A file cannot be renamed over a folder, and this one is not empty, so a plain remove would
    // not clear it either. That makes the save fail without relying on permissions, which would
    // not stop a test run as root.
    fs::create_directories(savepath / "X" / "feed.dat" / "in the way");
    EXPECT_THROW(save_feed(state.store, r.key, whole.get()), std::exception);
    EXPECT_EQ(cached_feed(state.store, r.key), whole);
}

TEST_F(Store, AnOlderCachedFeedStillLoads) {
    auto r = add("http://x/feed", "X");
    // Keys in another order, some this version never writes, and no status.
    write_file(savepath / "X" / "feed.dat", R"({"bozo": 0, "entries": [{"title": "Ep 1", "links": [{"href": "http://x/1.mp3",
        "rel": "enclosure", "type": "audio/mpeg"}], "title_detail": {"type": "text/plain"}}], "feed": {"title": "Old show"},
        "headers": {"etag": "x"}, "namespaces": {}, "href": "http://x/feed", "encoding": "utf-8", "version": "rss20"})");
    const auto loaded = cached_feed(state.store, r.key);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(channel_title(*loaded), "Old show");
    ASSERT_EQ(loaded->entries->size(), 1u);
    EXPECT_EQ(entry_title(loaded->entries->front()), "Ep 1");
    EXPECT_EQ(entry_links(loaded->entries->front()).at(0).href, "http://x/1.mp3");
    // A status missing from the file stays unset and is not filled in with a number.
    EXPECT_FALSE(loaded->status);
    EXPECT_EQ(loaded->href, "http://x/feed");
}

// Each field gets a value that differs from its default, since a field lost on the way would
// otherwise come back looking right. A new stored field needs a line here too.
TEST_F(Store, RecordRoundTripKeepsEveryStoredField) {
    feed_record r;
    r.key = "http://x/feed";
    r.check_interval = 3600;
    r.next_check_due = 1234.5;
    r.unseen = true;
    r.category = "favorite";
    r.newest_entry_title = "Ep 1";
    r.folder_title = "X";
    r.display_name = "Shown X";
    r.http_status = 301;
    r.login = feed_login{"me", platform::protect("pw")};
    r.last_check_date = "March 3rd, 2024 at 09:05:07";
    r.last_check_result = "Success!";
    r.blocked = true;
    r.saved_answer = {"d1g35t", "W/\"tag\"", "Tue, 01 Dec 2026 10:00:00 GMT"};
    // Keys the reader does not know are carried along and written back, so loading and saving a
    // file does not strip them.
    r.unknown_fields = ordered_json{{"future_key", 7}};
    auto back = record_from_json(record_to_json(r), "folder");
    // Compares the two JSON forms, so a field takes part only if record_to_json writes it.
    EXPECT_EQ(record_to_json(back), record_to_json(r));

    feed_record older;  // type 0 and last_ep 0 of older versions survive as "absent"
    older.key = "k";
    auto j = record_to_json(older);
    EXPECT_EQ(j["type"], 0);
    EXPECT_FALSE(record_from_json(j, "f").category.has_value());
}

// The list form goes by position: address, time of the next check, an item not checked here,
// interval, then category, newest title, shown name and status. A list that stops after four items
// leaves category and newest title unset, takes status 200, and gets both its title and shown name
// from the folder, as the list has no place for a title.
TEST_F(Store, OlderListFormIsConverted) {
    auto four = record_from_json(ordered_json::array({"http://old/feed", 99, "x", 3600}), "Folder N");
    EXPECT_EQ(four.key, "http://old/feed");
    EXPECT_EQ(four.next_check_due, 99);
    EXPECT_EQ(four.check_interval, 3600);
    EXPECT_FALSE(four.category.has_value());
    EXPECT_FALSE(four.newest_entry_title.has_value());
    EXPECT_EQ(four.folder_title, "Folder N");
    EXPECT_EQ(four.display_name, "Folder N");
    EXPECT_EQ(four.http_status, 200);

    auto eight = record_from_json(
        ordered_json::array({"http://old/feed", 99, "x", 3600, "podcast", "Newest", "Shown", 404}), "F");
    EXPECT_EQ(eight.category, "podcast");
    EXPECT_EQ(eight.newest_entry_title, "Newest");
    EXPECT_EQ(eight.display_name, "Shown");
    EXPECT_EQ(eight.http_status, 404);

    // An empty list and an object without "0" both lack the address. It is the key of the record,
    // so there is no default to fall back on.
    EXPECT_THROW(record_from_json(ordered_json::array(), "F"), store_error);
    EXPECT_THROW(record_from_json(ordered_json{{"title", "no key"}}, "F"), store_error);
}

// A feed without a name is a blank row that a screen reader reads as nothing: both forms
// name it by its title, and the next save stores that name.
TEST_F(Store, AMissingEmptyOrBlankDisplayNameIsTheTitleAndIsSavedSo) {
    // The object rows carry a title of their own, while in the list rows the seventh item is the
    // shown name and the title can only come from the folder, which is therefore called "Title A"
    // as well.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"object, null", R"({"0":"http://a/feed","title":"Title A","show_as":null})"},
        {"object, empty", R"({"0":"http://a/feed","title":"Title A","show_as":""})"},
        {"object, absent", R"({"0":"http://a/feed","title":"Title A"})"},
        {"object, blanks", R"({"0":"http://a/feed","title":"Title A","show_as":"  "})"},
        {"list, null", R"(["http://a/feed",0,0,7200,"rss","Ep",null,200])"},
        {"list, empty", R"(["http://a/feed",0,0,7200,"rss","Ep","",200])"},
        {"list, blanks", R"(["http://a/feed",0,0,7200,"rss","Ep"," ",200])"},
    };
    for (const auto& [form, stored] : cases) {
        SCOPED_TRACE(form);
        // This removes the save folder itself, and write_file makes the missing folders again.
        // Without it the "Title A" written back by one round would still be on disk in the next.
        fs::remove_all(savepath);
        write_file(savepath / "Title A" / "url.dat", stored);
        const auto loaded = load_feed_folders(savepath);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].display_name, "Title A");
        // save_feed writes what the table holds under the key, so the loaded record has to be put
        // there first.
        state.feeds.put(loaded[0]);
        save_feed(state.store, loaded[0].key);
        EXPECT_EQ(ordered_json::parse(read_file(savepath / "Title A" / "url.dat"))["show_as"], "Title A");
    }
}

// Of the chosen list only the newest items are kept while reading, by the count an
// earlier item gives; every other list is read whole.
TEST_F(Store, ATrimmedListKeepsItsNewestItemsAndNothingElseIsCut) {
    ordered_json list = ordered_json::array();
    for (int i = 0; i < 300; ++i) list.push_back(ordered_json::array({i, "item"}));
    // The 1 picks the second item of the outer list for trimming. The function is given what has
    // been read before it, here the count in item 0, so the count has to come ahead of the list in
    // the file.
    const newest_items_only trim{1, [](const ordered_json& read_so_far) { return read_so_far[0].get<std::size_t>(); }};
    // The counts cover none, a few, one less than the list, exactly its length and more than it
    // has. With 3 the items 297, 298 and 299 stay; with 1000 all 300 do.
    for (const std::size_t keep : {0, 3, 299, 300, 1000}) {
        SCOPED_TRACE(keep);
        // The same list follows once more beside the trimmed one and once inside an object, to
        // show a cut that reaches too far.
        const ordered_json stored = ordered_json::array({keep, list, list, ordered_json{{"a", list}}});
        const ordered_json read = parse_stored_json(stored.dump(), trim);
        const auto kept = std::min<std::size_t>(keep, list.size());
        const auto newest = list.end() - static_cast<std::ptrdiff_t>(kept);
        EXPECT_EQ(read[1], ordered_json(ordered_json::array_t(newest, list.end())));
        EXPECT_EQ(read[2], list);
        EXPECT_EQ(read[3], stored[3]);
    }
}

// The legacy form is the password compressed with zlib and then encoded as base64. It can still be
// read, and saving the feed replaces it with the protected form, so the old one disappears from
// disk without the user typing the password again.
TEST_F(Store, LegacyPasswordIsReadAndRewrittenProtected) {
    std::string plain = "s3cr@t:/pw";
    // compressBound gives the worst case, so the buffer is large enough; compress then sets len to
    // the real size, and the string is cut to it before encoding.
    uLongf len = compressBound(plain.size());
    std::string z(len, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(plain.data()), plain.size()), Z_OK);
    z.resize(len);
    auto r = add("http://x/feed", "X");
    const std::string legacy = text::encode_base64(z);
    state.feeds.update(r.key, [&](feed_record& rec) { rec.login = feed_login{"me", legacy}; });
    EXPECT_EQ(read_password(legacy), plain);

    save_feed(state.store, r.key);
    const std::string stored = read_file(savepath / "X" / "url.dat");
    // The password must not be readable in the saved file.
    EXPECT_EQ(stored.find(plain), std::string::npos);
    auto back = record_from_json(ordered_json::parse(stored), "X");
    ASSERT_TRUE(back.login);
    EXPECT_TRUE(platform::is_protected(back.login->stored_password));
    EXPECT_EQ(read_password(back.login->stored_password), plain);
    EXPECT_THROW(read_password("neither form"), store_error);
}

// The first request for an address picks a name and records it in info.table; later requests
// return the recorded one. Without a title the name is a random prefix of 15 characters, a blank
// and the last part of the address.
TEST_F(Store, EpisodeFileNamesAreGivenOncePerAddress) {
    auto r = add("http://x/feed", "X");
    // Without the feed folder the table would not be stored, and the second request for an address
    // would get a new prefix.
    fs::create_directories(savepath / "X");

    const std::string a = episode_file_name(state.store, r.key, "http://h/ep.mp3?token=1");
    // 15 for the prefix, 1 for the blank and 6 for "ep.mp3"; the query is not part of the name.
    EXPECT_EQ(a.size(), 15u + 1 + 6);
    EXPECT_EQ(a.substr(15), " ep.mp3");
    EXPECT_EQ(episode_file_name(state.store, r.key, "http://h/ep.mp3?token=1"), a);  // no new prefix

    // A title that ends in a known extension keeps it, others get ".mp3". The comparison minds
    // case, so "LOUD.MP3" counts as having none and ends up as "LOUD.MP3.mp3".
    const std::vector<std::pair<std::string, std::string>> titled = {
        {"Episode", "Episode.mp3"}, {"Song.flac", "Song.flac"}, {"LOUD.MP3", "LOUD.MP3.mp3"}};
    int n = 0;
    for (const auto& [title, name] : titled)
        EXPECT_EQ(episode_file_name(state.store, r.key, "http://h/t" + std::to_string(n++), title), name);

    // "?x" does not end in a known extension: ".mp3" goes after it, the name handed out stops before "?".
    const std::string q = episode_file_name(state.store, r.key, "http://h/noext?x");
    EXPECT_EQ(q.substr(15), " noext");
    auto table = ordered_json::parse(read_file(savepath / "X" / "info.table"));
    EXPECT_EQ(table["http://h/noext?x"].get<std::string>().substr(15), " noext?x.mp3");
    EXPECT_TRUE(table.contains("http://h/ep.mp3?token=1"));
}

// A new name has to be free both in the table and in the downloads folder. The three "Same" names
// are never written as files, so only their table entries keep them apart; "On disk.mp3" is in no
// table and is found in the folder. Numbering starts at (2).
TEST_F(Store, EqualTitlesDoNotShareOneFile) {
    auto r = add("http://x/feed", "X");
    fs::create_directories(savepath / "X" / "downloads");
    std::ofstream(savepath / "X" / "downloads" / "On disk.mp3") << "x";
    EXPECT_EQ(episode_file_name(state.store, r.key, "http://h/1", "Same"), "Same.mp3");
    EXPECT_EQ(episode_file_name(state.store, r.key, "http://h/2", "Same"), "Same (2).mp3");
    EXPECT_EQ(episode_file_name(state.store, r.key, "http://h/3", "Same"), "Same (3).mp3");
    EXPECT_EQ(episode_file_name(state.store, r.key, "http://h/4", "On disk"), "On disk (2).mp3");
}

// The same address in two feeds gets two independent names, because each feed folder has its own
// table.
TEST_F(Store, InfoTablesArePerFeedAndNeedTheFeedFolder) {
    auto x = add("http://x/feed", "X");
    auto y = add("http://y/feed", "Y");
    fs::create_directories(savepath / "X");
    fs::create_directories(savepath / "Y");
    EXPECT_EQ(episode_file_name(state.store, x.key, "http://h/1", "From X"), "From X.mp3");
    EXPECT_EQ(episode_file_name(state.store, y.key, "http://h/1", "From Y"), "From Y.mp3");
    EXPECT_EQ(read_info_table(savepath / "X")["http://h/1"], "From X.mp3");
    EXPECT_EQ(read_info_table(savepath / "Y")["http://h/1"], "From Y.mp3");

    auto z = add("http://z/feed", "Z");  // no folder: the table is only handed back
    // The change is applied and the result returned, but no folder is created just to hold a
    // table.
    const auto table = change_info_table(state.store, z.key, [](ordered_json& t) { t["lpq"] = 1; });
    EXPECT_EQ(table["lpq"], 1);
    EXPECT_FALSE(fs::exists(savepath / "Z"));
    EXPECT_THROW(change_info_table(state.store, "http://gone/", [](ordered_json&) {}), store_error);
    // A table that cannot be parsed is an error and not an empty table: starting afresh would
    // forget the names already given to episodes.
    write_file(savepath / "X" / "info.table", "{torn");
    EXPECT_THROW(episode_file_name(state.store, x.key, "http://h/2"), store_error);
}

TEST_F(Store, RandomPrefixAndStripquestion) {
    const std::string p = random_file_prefix();
    EXPECT_EQ(p.size(), 15u);
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // have.
    for (char c : p) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    EXPECT_NE(random_file_prefix(), p);
    EXPECT_EQ(without_query("a.mp3?x?y"), "a.mp3");
    EXPECT_EQ(without_query("plain"), "plain");
}

// A folder that cannot be loaded gives no record and no exception, whether its file is cut off,
// holds an empty list or is not there, so one bad folder does not keep the others from loading.
TEST_F(Store, AnUnusableFolderIsSkippedAndLeftAlone) {
    write_file(savepath / "good" / "url.dat", R"({"0":"http://good/feed","title":"good"})");
    write_file(savepath / "torn" / "url.dat", R"({"0":"http://torn/fe)");
    write_file(savepath / "empty" / "url.dat", "[]");
    EXPECT_TRUE(load_feed_folder(savepath / "good"));
    EXPECT_FALSE(load_feed_folder(savepath / "torn"));
    EXPECT_FALSE(load_feed_folder(savepath / "empty"));
    EXPECT_FALSE(load_feed_folder(savepath / "missing"));
    EXPECT_EQ(read_file(savepath / "torn" / "url.dat"), R"({"0":"http://torn/fe)");
}

TEST_F(Store, HostileStoredFilesAreRefusedOrBroughtIntoRange) {
    // 70000 nested lists would exhaust the stack of a parser that calls itself once per level, so
    // depth has to be limited while reading.
    const std::string deep = std::string(70000, '[') + std::string(70000, ']');
    write_file(savepath / "deep" / "url.dat", deep);
    EXPECT_FALSE(load_feed_folder(savepath / "deep")) << "skipped, not a crash";
    EXPECT_EQ(read_file(savepath / "deep" / "url.dat"), deep) << "and left as it was";

    auto r = add("http://x/feed", "X");
    write_file(savepath / "X" / "feed.dat", R"({"feed":)" + deep + "}");
    EXPECT_FALSE(cached_feed(state.store, r.key)) << "a cache too deep to read is no cache";
    write_file(savepath / "X" / "info.table", deep);
    // For a cache, unreadable means absent; for the name table it is an error, as with the torn
    // table above.
    EXPECT_THROW(episode_file_name(state.store, r.key, "http://h/1"), store_error);

    // Numbers are brought into range: the interval into 60 seconds to 366 days (31622400), the due
    // time into 0 to 1e11, the status into 0 to 999. Values of another type give the defaults
    // 7200, 0 and 200. The limits have to be applied before a conversion to an integer, since
    // 1e300 or 1e19 does not fit in a long long and converting it is undefined.
    const struct {
        const char* stored;
        long long interval;
        double due;
        int status;
    } cases[] = {
        {R"({"0":"k","checklimit":1e300,"last_check":-5,"status":1e9})", 366LL * 86400, 0, 999},
        {R"({"0":"k","checklimit":1,"last_check":1e300,"status":-3})", 60, 1e11, 0},
        {R"({"0":"k","checklimit":"x","last_check":null})", 7200, 0, 200},
        {R"(["k", -1e308, 0, 1e19, "rss", "t", "n", 1e10])", 366LL * 86400, 0, 999},
    };
    for (const auto& c : cases) {
        const auto record = record_from_json(ordered_json::parse(c.stored), "f");
        EXPECT_EQ(record.check_interval, c.interval) << c.stored;
        EXPECT_EQ(record.next_check_due, c.due) << c.stored;
        EXPECT_EQ(record.http_status, c.status) << c.stored;
    }
}

// One field of another type falls back to its default; the feed still loads.
TEST_F(Store, AFieldOfTheWrongTypeFallsBackAndTheFeedLoads) {
    const struct {
        const char* field;
        const char* stored;
    } cases[] = {{"unseen", "1"},           {"unseen", "\"yes\""}, {"show_as", "null"},  {"show_as", "5"},
                 {"last_update", "null"},   {"last_update", "[]"},  {"last_update_msg", "0"},
                 {"last_update_msg", "{}"}, {"title", "7"},         {"type", "null"},     {"login", "\"x\""},
                 {"feed_digest", "1"},      {"feed_etag", "[]"},     {"feed_last_modified", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + ": " + c.stored);
        const fs::path folder = savepath / "Wrong";
        write_file(folder / "url.dat", std::string(R"({"0":"http://w/feed","checklimit":900,")") + c.field +
                                           "\":" + c.stored + "}");
        const auto record = load_feed_folder(folder);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->key, "http://w/feed");
        EXPECT_EQ(record->check_interval, 900) << "the other fields are read";
        // Neither 1 nor "yes" passes for true; only a JSON boolean is taken.
        EXPECT_FALSE(record->unseen);
        EXPECT_EQ(record->display_name, "Wrong") << "no title: the folder names it";
        EXPECT_EQ(record->last_check_date, "");
        EXPECT_EQ(record->last_check_result, "");
        EXPECT_FALSE(record->login);
        // The three joined strings are empty only if each one is.
        EXPECT_EQ(record->saved_answer.digest + record->saved_answer.etag + record->saved_answer.last_modified, "");
    }
}

// Every reader of an episode's file name goes through one check: a name that would
// leave the downloads folder, or that no file can have, is not used; the episode gets
// a name of its own in its place.
TEST_F(Store, ATableEntryThatIsNoPlainFileNameIsNotUsed) {
    auto r = add("http://x/feed", "X");
    fs::create_directories(savepath / "X" / "downloads");
    // The check applies to the part before "?", so the slash in "Kept too.mp3?x=/y" does no harm
    // and "Kept too.mp3" is handed out. The over-long name has 250 + 4 = 254 bytes and is refused
    // all the same, so the bound lies below 255.
    const struct {
        const char* what;
        std::string stored;
        bool used;
    } cases[] = {
        {"plain", "Kept.mp3", true},
        {"plain with a query", "Kept too.mp3?x=/y", true},
        {"hidden but plain", ".older name.mp3", true},
        {"parent", "..", false},
        {"climbing", "../../../../x.mp3", false},
        {"a slash", "/", false},
        {"absolute", "/tmp/x.mp3", false},
        {"empty", "", false},
        {"over-long", std::string(250, 'a') + ".mp3", false},
        {"not text", "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string address = "http://h/" + std::to_string(n++) + ".mp3";
        // Writes the entry straight into the table, past the code that makes names, as a damaged
        // or edited file would bring it in.
        change_info_table(state.store, r.key, [&](ordered_json& t) {
            t[address] = std::string(c.what) == "not text" ? ordered_json(5) : ordered_json(c.stored);
        });
        const std::string name = episode_file_name(state.store, r.key, address, "Own title");
        if (c.used) {
            EXPECT_EQ(name, without_query(c.stored));
            continue;
        }
        EXPECT_TRUE(name.starts_with("Own title")) << name;
        EXPECT_EQ(read_info_table(savepath / "X")[address], name) << "the entry is replaced";
        // Drops the name just given, so the next refused entry does not find "Own title" taken.
        fs::remove(savepath / "X" / "info.table");
    }
}

// Dots and blanks at the start are dropped. safe_file_name turns "../x" into ".._x", of which "_x"
// is left; ". .hidden" becomes "hidden". Of "..." nothing remains, so the name is a random prefix
// of 15 characters plus ".mp3".
TEST_F(Store, AMadeUpEpisodeNameNeverStartsWithADot) {
    auto r = add("http://x/feed", "X");
    fs::create_directories(savepath / "X" / "downloads");
    EXPECT_EQ(episode_file_name(state.store, r.key, "http://h/1", safe_file_name("../x")), "_x.mp3");
    EXPECT_EQ(episode_file_name(state.store, r.key, "http://h/2", ". .hidden"), "hidden.mp3");
    const std::string dots = episode_file_name(state.store, r.key, "http://h/3", "...");
    EXPECT_EQ(dots.size(), 15u + 4) << dots;
    EXPECT_NE(dots.front(), '.');
}

// The table is read in one pass however many entries it has, keeps their order, and a
// file too large for a real table is refused unread.
TEST_F(Store, ALargeTableIsReadInOrderAndAnOversizedOneIsRefused) {
    fs::create_directories(savepath / "X");
    std::string text = "{";
    // The addresses count down from 49999 to 0, so a table sorted by key would not start with the
    // first entry of the file. The line after the loop repeats the first address, which makes
    // 50001 entries in the text and 50000 in the table.
    for (int i = 0; i < 50000; ++i) text += "\"http://h/" + std::to_string(49999 - i) + "\":\"" + std::to_string(i) + ".mp3\",";
    text += R"("http://h/49999":"again.mp3"})";
    write_file(savepath / "X" / "info.table", text);
    const auto table = read_info_table(savepath / "X");
    ASSERT_EQ(table.size(), 50000u);
    EXPECT_EQ(table.begin().key(), "http://h/49999") << "a repeated key keeps its first place";
    EXPECT_EQ(table.begin().value(), "again.mp3") << "and takes the later value";
    EXPECT_EQ(std::prev(table.end()).key(), "http://h/0");

    fs::resize_file(savepath / "X" / "info.table", kMaxInfoTableBytes + 1);  // sparse: nothing is written
    // Caught by hand and not with EXPECT_THROW, because the message matters too: it names the
    // folder.
    try {
        read_info_table(savepath / "X");
        ADD_FAILURE() << "an oversized table was read";
    } catch (const store_error& e) {
        EXPECT_EQ(std::string(e.what()), "The information table of " + (savepath / "X").string() + " could not be read.");
    }
}

// The file must hold either the old content or the new one at every moment, also when the writer
// dies by a signal it cannot handle.
TEST_F(Store, AWriterKilledMidWayLeavesTheOldFileWhole) {
    const fs::path file = savepath / "state.json";
    const std::string old_content = "old";
    platform::write_file_atomically(file, old_content);
    // 64 MiB take long enough to write that a kill after 0, 2 or 20 ms can land before, during or
    // after the write.
    const std::string big(64u << 20, 'n');
    for (int delay_us : {0, 2000, 20000}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::write_file_atomically(file, big);
            // _exit ends the child without running the exit handlers and buffer flushes it
            // inherited from the test program.
            _exit(0);
        }
        usleep(delay_us);
        kill(child, SIGKILL);
        // Waits until the child is really gone, so that nothing writes while the file is read.
        waitpid(child, nullptr, 0);
        const std::string now = read_file(file);
        // Both contents are fine in each round, since an earlier child may have finished and left
        // the new one.
        EXPECT_TRUE(now == old_content || now == big) << "torn file of " << now.size() << " bytes";
    }
}

// A folder of the name that appears while a new feed folder is made is never replaced, as
// a plain rename replaces an empty one: the make gives way and leaves nothing of its own.
TEST_F(Store, AFolderMadeWholeNeverReplacesOneThatAppearedMeanwhile) {
    const fs::path folder = savepath / "Videos";
    // The callback fills the temporary folder before it is moved into place, so creating the
    // target in here puts it exactly between the start of the work and the final move.
    const bool made = platform::make_folder_atomically(folder, [&](const fs::path& temporary) {
        write_file(temporary / "url.dat", "{}");
        fs::create_directory(folder);  // the user's
    });
    EXPECT_FALSE(made);
    EXPECT_TRUE(fs::is_empty(folder));
    // The save folder started out empty, so finding only "Videos" shows that the temporary folder
    // was removed.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(savepath), {}), std::vector<fs::path>{folder});
}

TEST_F(Store, LoadingRemovesOnlyTheTemporaryFilesOfKilledSaves) {
    write_file(savepath / "F" / "url.dat", R"({"0":"http://f/","title":"F"})");
    // A child that has ended and been waited for leaves a process number that belonged to a real
    // process and is no longer in use.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead);
    const std::string mine = std::to_string(getpid());
    // The flag tells whether the file is kept. To be removed, a name has to be url.dat, feed.dat
    // or info.table followed by ".tmp", a process number, "-" and a further number. Our own number
    // counts as stale as well, since loading comes before the first save.
    const std::vector<std::pair<std::string, bool>> files = {
        {"url.dat.tmp" + gone + "-123", false},      // a killed save of ours
        {"feed.dat.tmp" + gone + "-9", false},
        {"info.table.tmp" + gone + "-77", false},
        {"url.dat.tmp" + mine + "-1", false},        // an earlier run with our pid: we write nothing yet
        {"notes.txt.tmp" + gone + "-1", true},       // not a file we write
        {"url.dat.tmp" + gone + "-", true},          // not our form
        {"url.dat.tmpx-1", true},
        {"episode.mp3", true},
    };
    for (const auto& [name, kept] : files) write_file(savepath / "F" / name, "x");
    EXPECT_EQ(load_feed_folders(savepath).size(), 1u);
    for (const auto& [name, kept] : files) EXPECT_EQ(fs::exists(savepath / "F" / name), kept) << name;
}

// A change made on the window and a check's save race for one folder: whichever saves
// last writes the record as it is then, never a copy taken before the other's change.
TEST_F(Store, ConcurrentSavesLeaveTheLatestRecordOnDisk) {
    const auto r = add("http://x/feed", "X");
    for (int run = 0; run < 4; ++run) {
        // Each thread changes a field of its own and then saves the whole record. If a save took
        // its copy of the record before its turn to write, an older copy could land last and undo
        // the other thread's final value on disk.
        std::thread window([&] {
            for (int i = 0; i < 25; ++i) {
                state.feeds.update(r.key, [&](feed_record& rec) { rec.display_name = "window " + std::to_string(i); });
                save_feed(state.store, r.key);
            }
        });
        std::thread check([&] {
            for (int i = 0; i < 25; ++i) {
                state.feeds.update(r.key, [&](feed_record& rec) { rec.check_interval = 60 + i; });
                save_feed(state.store, r.key);
            }
        });
        window.join();
        check.join();
        const auto stored = record_from_json(ordered_json::parse(read_file(savepath / "X" / "url.dat")), "X");
        // Both loops end at i = 24, so the file has to show "window 24" and 60 + 24 = 84,
        // whichever thread saved last.
        EXPECT_EQ(stored.display_name, "window 24") << run;
        EXPECT_EQ(stored.check_interval, 60 + 24) << run;
    }
}

// Letters and digits count by their Unicode class and not by ASCII, so ß, Ж, 日 and the Arabic
// digit ٣ stay, as do the blank and ' , ( ) . -. Anything else, a line break included, becomes
// "_".
TEST_F(Store, SafeCharKeepsLettersAndDigitsOfAnyScript) {
    for (char32_t c : std::u32string(U"aZ09ßЖ日٣ ',().-")) EXPECT_EQ(safe_file_char(c), c);
    for (char32_t c : std::u32string(U"/\\?&:*\"<>|!_\n")) EXPECT_EQ(safe_file_char(c), U'_');
}

}  // namespace
}  // namespace quillet::testing
