#include "core_fixture.h"

#include "core/text/base64.h"
#include "platform/protect.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace quillet::testing {
namespace {

class Store : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        savepath = home.documents() / "rss data";
        fs::create_directories(savepath);
        g.with_settings([&](settings& s) { s.savepath = savepath.string(); });
    }

    feed_record add(const std::string& key, std::optional<std::string> title, std::string show_as = "") {
        feed_record r;
        r.key = key;
        r.title = std::move(title);
        r.show_as = std::move(show_as);
        r.type = "rss";
        g.feeds.put(r);
        return r;
    }

    fs::path savepath;
};

TEST_F(Store, TonameMakesSafeFolderNames) {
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
    for (const auto& [in, out] : cases) EXPECT_EQ(wxf::toname(in), out) << in;
    EXPECT_LE(wxf::toname(std::string(400, 'x')).size(), 255u);
    EXPECT_EQ(wxf::toname("../../etc"), ".._.._etc");
}

TEST_F(Store, FolderOfARecordWithoutTitleComesFromItsDomain) {
    auto r = add("https://feeds.bbci.co.uk/news/rss.xml", std::nullopt);
    EXPECT_EQ(wxf::feed_folder(r), savepath / "bbcico.uk");
    wxf::savefeed(r.key);
    EXPECT_TRUE(fs::exists(savepath / "bbcico.uk" / "url.dat"));
    EXPECT_TRUE(fs::is_directory(savepath / "bbcico.uk" / "downloads"));
}

TEST_F(Store, FeednameMapsLabelsBackToKeys) {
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
    for (const auto& [label, key] : cases) EXPECT_EQ(wxf::feedname(label), key) << label;
}

TEST_F(Store, SavefeedWritesRecordWithoutRunTimeKeysAndEmptiesTheReason) {
    auto r = add("http://x/feed", "X");
    g.feeds.update(r.key, [](feed_record& rec) {
        rec.thread = std::make_shared<check_handle>();
        rec.files.push_back({"a.mp3", 50});
        rec.feed = std::make_shared<parsed_feed>();
    });
    wxf::savefeed(r.key);
    auto stored = ordered_json::parse(read_file(savepath / "X" / "url.dat"));
    EXPECT_EQ(stored["0"], "http://x/feed");
    EXPECT_FALSE(stored.contains("thread") || stored.contains("files") || stored.contains("feed"));
    EXPECT_FALSE(fs::exists(savepath / "X" / "feed.dat"));

    parsed_feed f;
    f.status = 200;
    f.bozo = true;
    f.bozo_exception = "mismatched tag";
    f.feed = ordered_json{{"title", "T"}};
    f.entries = std::vector<ordered_json>{};
    wxf::savefeed(r.key, &f);
    EXPECT_TRUE(f.bozo_exception.empty());
    auto cached = parsed_feed_from_json(ordered_json::parse(read_file(savepath / "X" / "feed.dat")));
    EXPECT_EQ(channel_title(cached), "T");

    wxf::savefeed(r.key);  // without a parse the cached one stays
    EXPECT_TRUE(fs::exists(savepath / "X" / "feed.dat"));
    EXPECT_THROW(wxf::savefeed("http://unknown/"), wxf::error);
}

TEST_F(Store, RecordRoundTripKeepsEveryStoredField) {
    feed_record r;
    r.key = "http://x/feed";
    r.checklimit = 3600;
    r.last_check = 1234.5;
    r.unseen = true;
    r.type = "favorite";
    r.last_ep = "Ep 1";
    r.title = "X";
    r.show_as = "Shown X";
    r.status = 301;
    r.login = login_info{"me", platform::protect("pw")};
    r.last_update = "March 3rd, 2024 at 09:05:07";
    r.last_update_msg = "Success!";
    r.noupdate = true;
    r.other = ordered_json{{"future_key", 7}};
    auto back = wxf::record_from_json(wxf::record_to_json(r), "folder");
    EXPECT_EQ(wxf::record_to_json(back), wxf::record_to_json(r));

    feed_record older;  // type 0 and last_ep 0 of older versions survive as "absent"
    older.key = "k";
    auto j = wxf::record_to_json(older);
    EXPECT_EQ(j["type"], 0);
    EXPECT_FALSE(wxf::record_from_json(j, "f").type.has_value());
}

TEST_F(Store, OlderListFormIsConverted) {
    auto four = wxf::record_from_json(ordered_json::array({"http://old/feed", 99, "x", 3600}), "Folder N");
    EXPECT_EQ(four.key, "http://old/feed");
    EXPECT_EQ(four.last_check, 99);
    EXPECT_EQ(four.checklimit, 3600);
    EXPECT_FALSE(four.type.has_value());
    EXPECT_FALSE(four.last_ep.has_value());
    EXPECT_EQ(four.title, "Folder N");
    EXPECT_EQ(four.show_as, "Folder N");
    EXPECT_EQ(four.status, 200);

    auto eight = wxf::record_from_json(
        ordered_json::array({"http://old/feed", 99, "x", 3600, "podcast", "Newest", "Shown", 404}), "F");
    EXPECT_EQ(eight.type, "podcast");
    EXPECT_EQ(eight.last_ep, "Newest");
    EXPECT_EQ(eight.show_as, "Shown");
    EXPECT_EQ(eight.status, 404);

    EXPECT_THROW(wxf::record_from_json(ordered_json::array(), "F"), wxf::error);
    EXPECT_THROW(wxf::record_from_json(ordered_json{{"title", "no key"}}, "F"), wxf::error);
}

TEST_F(Store, LegacyPasswordIsReadAndRewrittenProtected) {
    std::string plain = "s3cr@t:/pw";
    uLongf len = compressBound(plain.size());
    std::string z(len, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(plain.data()), plain.size()), Z_OK);
    z.resize(len);
    auto r = add("http://x/feed", "X");
    const std::string legacy = text::encode_base64(z);
    g.feeds.update(r.key, [&](feed_record& rec) { rec.login = login_info{"me", legacy}; });
    EXPECT_EQ(wxf::enc(legacy), plain);

    wxf::savefeed(r.key);
    const std::string stored = read_file(savepath / "X" / "url.dat");
    EXPECT_EQ(stored.find(plain), std::string::npos);
    auto back = wxf::record_from_json(ordered_json::parse(stored), "X");
    ASSERT_TRUE(back.login);
    EXPECT_TRUE(platform::is_protected(back.login->stored_password));
    EXPECT_EQ(wxf::enc(back.login->stored_password), plain);
    EXPECT_THROW(wxf::enc("neither form"), wxf::error);
}

TEST_F(Store, RetrieveInfoNamesEpisodesOncePerAddress) {
    auto r = add("http://x/feed", "X");
    fs::create_directories(savepath / "X");

    const std::string a = wxf::retrieve_info("http://h/ep.mp3?token=1", r.key);
    EXPECT_EQ(a.size(), 15u + 1 + 6);
    EXPECT_EQ(a.substr(15), " ep.mp3");
    EXPECT_EQ(wxf::retrieve_info("http://h/ep.mp3?token=1", r.key), a);  // no new prefix

    const std::vector<std::pair<std::string, std::string>> titled = {
        {"Episode", "Episode.mp3"}, {"Song.flac", "Song.flac"}, {"LOUD.MP3", "LOUD.MP3.mp3"}};
    int n = 0;
    for (const auto& [title, name] : titled)
        EXPECT_EQ(wxf::retrieve_info("http://h/t" + std::to_string(n++), r.key, title), name);

    // "?x" does not end in a known extension: ".mp3" goes after it, the name handed out stops before "?".
    const std::string q = wxf::retrieve_info("http://h/noext?x", r.key);
    EXPECT_EQ(q.substr(15), " noext");
    std::lock_guard lock(g.mu);
    EXPECT_EQ(g.infotable["http://h/noext?x"].get<std::string>().substr(15), " noext?x.mp3");
    auto table = ordered_json::parse(read_file(savepath / "X" / "info.table"));
    EXPECT_TRUE(table.contains("http://h/ep.mp3?token=1"));
}

TEST_F(Store, EqualTitlesDoNotShareOneFile) {
    auto r = add("http://x/feed", "X");
    fs::create_directories(savepath / "X" / "downloads");
    std::ofstream(savepath / "X" / "downloads" / "On disk.mp3") << "x";
    EXPECT_EQ(wxf::retrieve_info("http://h/1", r.key, "Same"), "Same.mp3");
    EXPECT_EQ(wxf::retrieve_info("http://h/2", r.key, "Same"), "Same (2).mp3");
    EXPECT_EQ(wxf::retrieve_info("http://h/3", r.key, "Same"), "Same (3).mp3");
    EXPECT_EQ(wxf::retrieve_info("http://h/4", r.key, "On disk"), "On disk (2).mp3");
}

TEST_F(Store, DumpInfotableNeedsTheFeedFolder) {
    auto r = add("http://x/feed", "X");
    wxf::dump_infotable(r.key);
    EXPECT_FALSE(fs::exists(savepath / "X"));
}

TEST_F(Store, RandomPrefixAndStripquestion) {
    const std::string p = wxf::random();
    EXPECT_EQ(p.size(), 15u);
    for (char c : p) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    EXPECT_NE(wxf::random(), p);
    EXPECT_EQ(wxf::stripquestion("a.mp3?x?y"), "a.mp3");
    EXPECT_EQ(wxf::stripquestion("plain"), "plain");
}

TEST_F(Store, AnUnusableFolderIsSkippedAndLeftAlone) {
    write_file(savepath / "good" / "url.dat", R"({"0":"http://good/feed","title":"good"})");
    write_file(savepath / "torn" / "url.dat", R"({"0":"http://torn/fe)");
    write_file(savepath / "empty" / "url.dat", "[]");
    EXPECT_TRUE(wxf::load_feed_folder(savepath / "good"));
    EXPECT_FALSE(wxf::load_feed_folder(savepath / "torn"));
    EXPECT_FALSE(wxf::load_feed_folder(savepath / "empty"));
    EXPECT_FALSE(wxf::load_feed_folder(savepath / "missing"));
    EXPECT_EQ(read_file(savepath / "torn" / "url.dat"), R"({"0":"http://torn/fe)");
}

TEST_F(Store, AWriterKilledMidWayLeavesTheOldFileWhole) {
    const fs::path file = savepath / "state.json";
    const std::string old_content = "old";
    wxf::write_whole_file(file, old_content);
    const std::string big(64u << 20, 'n');
    for (int delay_us : {0, 2000, 20000}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            wxf::write_whole_file(file, big);
            _exit(0);
        }
        usleep(delay_us);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = read_file(file);
        EXPECT_TRUE(now == old_content || now == big) << "torn file of " << now.size() << " bytes";
    }
}

TEST_F(Store, SafeCharKeepsLettersAndDigitsOfAnyScript) {
    for (char32_t c : std::u32string(U"aZ09ßЖ日٣ ',().-")) EXPECT_EQ(wxf::safe_char(c), c);
    for (char32_t c : std::u32string(U"/\\?&:*\"<>|!_\n")) EXPECT_EQ(wxf::safe_char(c), U'_');
}

}  // namespace
}  // namespace quillet::testing
