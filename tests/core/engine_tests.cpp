/*
 * Runs feed checks from end to end against a loopback HTTP server and a save folder on disk. A
 * test typically serves a feed, files a record for its address, asks the check engine for a check
 * and waits for the workers; it then compares the record in the table, the queued events, the
 * server's request log and the stored "url.dat" and "feed.dat". Taking events empties their queue,
 * so a test that checks twice has to drain it in between. The scheduling tests hold the server's
 * answers at a gate, which keeps checks running long enough to count them. A few tests need no
 * server and call the news, naming, category and timing functions directly.
 */
#include "core_fixture.h"

#include "core/engine/cached_feed_loader.h"
#include "core/engine/feed_checker.h"
#include "core/engine/news.h"
#include "core/state/clock.h"
#include "core/store/cached_feeds.h"
#include "core/store/feed_store.h"
#include "loopback_server.h"
#include "platform/protect.h"

#include <httplib.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace quillet::testing {
namespace {

// The first item is the one the checks treat as newest, so items are passed newest first. Text
// goes into the XML unescaped and must not hold "<" or "&". One enclosure address is shared by all
// the items.
std::string rss(const std::string& channel, const std::vector<std::string>& items, const std::string& enclosure = "") {
    std::string out = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + channel + "</title>";
    for (const auto& i : items) {
        out += "<item><title>" + i + "</title><link>http://example.com/" + i + "</link>";
        if (!enclosure.empty()) out += "<enclosure url=\"" + enclosure + "\" type=\"audio/mpeg\" length=\"1\"/>";
        out += "</item>";
    }
    return out + "</channel></rss>";
}

// GoogleTest builds a new fixture for each test, so the server's request log and the event queue
// start fresh and can be compared with exact counts.
class Engine : public CoreTest {
protected:
    // The save folder has to exist and be named in the settings before the first check, because a
    // check writes its files below it.
    void SetUp() override {
        savepath = home.documents() / "rss data";
        fs::create_directories(savepath);
        state.settings.update([&](user_settings& s) { s.save_path = savepath.string(); });
    }

    // The folder title is the path without its slash: "/feed" is saved in the folder "feed" and
    // shown as "Show feed". Tests rely on this to find the files. The record goes only into the
    // table here; a test that needs "url.dat" on disk before a check calls save_feed itself.
    std::string add(const std::string& path, const std::string& category = "rss") {
        feed_record r;
        r.key = server.url(path);
        r.folder_title = path.substr(1);
        r.display_name = "Show " + path.substr(1);
        r.category = category;
        state.feeds.put(r);
        return r.key;
    }

    feed_record check(const std::string& key) {
        // The outcome "started" needs a free slot and a feed that is not under check already. The
        // record is read after the workers end, so its fields are final. If the check has filed
        // the record under another address, the caller gets an empty record and must look up the
        // new key.
        EXPECT_EQ(state.checks.request(key), check_engine::request_outcome::started);
        EXPECT_TRUE(wait_for_workers());
        return state.feeds.get(key).value_or(feed_record{});
    }

    // What ended since the last look; the "started" events are left out.
    std::vector<check_event> ended_events() {
        // Taking the events removes them from the queue, the "started" ones included, so a second
        // call sees only what came later.
        auto events = state.events.take_all();
        std::erase_if(events, [](const check_event& e) { return e.what == check_event::kind::started; });
        return events;
    }

    // Entries of the feed's whole parse, as the screens get it.
    std::size_t entries_kept(const std::string& key) {
        // The record itself may hold just a summary, so the entries are counted in the parse that
        // the cache gives. Zero can mean no parse at all or a feed without entries; tests that
        // must tell them apart also check r.feed.
        const auto parse = cached_feed(state.store, key);
        return parse && parse->entries ? parse->entries->size() : 0;
    }

    std::vector<check_event::kind> event_kinds() {
        std::vector<check_event::kind> out;
        for (const auto& e : ended_events()) out.push_back(e.what);
        return out;
    }

    LoopbackServer server;
    fs::path savepath;
};

using kind = check_event::kind;

TEST_F(Engine, ANewNewestEntryIsReportedRecordedAndSaved) {
    server.serve("/feed", rss("Chan", {"Ep 2", "Ep 1"}));
    const auto key = add("/feed");
    // Taken before the check starts, so it is a lower bound for the moment from which the next due
    // time is counted.
    const double before = epoch_seconds();
    auto r = check(key);
    EXPECT_EQ(r.last_check_result, "Success!");
    EXPECT_EQ(r.http_status, 200);
    EXPECT_EQ(r.category, "rss");
    EXPECT_EQ(r.newest_entry_title, "Ep 2");
    EXPECT_TRUE(r.unseen);
    EXPECT_FALSE(r.check_running);
    // The record uses the default interval of 7200 seconds; one second is allowed as slack.
    EXPECT_GE(r.next_check_due, before + 7200 - 1);
    ASSERT_TRUE(r.feed);
    EXPECT_FALSE(r.feed.whole()) << "stored, so the record holds only its summary";
    EXPECT_EQ(r.feed->category, "rss");
    EXPECT_EQ(entries_kept(key), 2u);
    const auto events = ended_events();
    // A check ends with a single event. When there is a new newest entry, the kind "news" takes
    // the place of "checked" instead of being added to it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, kind::news);
    EXPECT_EQ(events[0].feed_key, key);
    EXPECT_EQ(events[0].feed_name, "Show feed");
    EXPECT_EQ(events[0].channel_title, "Chan");
    EXPECT_EQ(events[0].entry_title, "Ep 2");
    EXPECT_EQ(events[0].link, key);
    EXPECT_TRUE(fs::exists(savepath / "feed" / "feed.dat"));
    // The stored record is the finished one, date and result included.
    const auto stored = ordered_json::parse(read_file(savepath / "feed" / "url.dat"));
    EXPECT_EQ(stored["last_update_msg"], "Success!");
    EXPECT_EQ(stored["last_update"], r.last_check_date);
    EXPECT_EQ(stored["last_ep"], "Ep 2");
    EXPECT_FALSE(r.last_check_date.empty());
    const auto ua = server.requests().back().header("User-Agent");
    EXPECT_EQ(ua, std::string("QuilletRSS/") + kVersion);
}

TEST_F(Engine, TheSameNewestEntryIsNoNews) {
    server.serve("/feed", rss("Chan", {"Ep 1"}));
    const auto key = add("/feed");
    // With no newest title on record the first check would report "Ep 1" as news, so the title is
    // filed beforehand.
    state.feeds.update(key, [](feed_record& r) { r.newest_entry_title = "Ep 1"; });
    auto r = check(key);
    EXPECT_EQ(r.last_check_result, "Success!");
    EXPECT_FALSE(r.unseen);
    EXPECT_EQ(event_kinds(), std::vector<kind>{kind::checked});
}

// The inode of a file: a save writes a new file and renames it into place.
ino_t file_identity(const fs::path& p) {
    struct stat st {};
    // A file that does not exist gives 0, so one that appears or goes away also counts as changed.
    // The new file is written while the old one still exists, so the two cannot have the same
    // inode.
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An answer the same to the byte as the one whose parse is saved is neither parsed nor
// saved again; the record is filed as checked. Anything else takes the whole way.
TEST_F(Engine, AnUnchangedAnswerIsFiledWithoutParsingOrSavingTheFeed) {
    // Each case makes one full check, changes one thing with arrange and checks again. The saved
    // flag tells whether the second check must write a new "feed.dat" and file a new parse.
    const struct {
        const char* name;
        std::function<void(const std::string& path, const std::string& key)> arrange;
        bool saved;
    } cases[] = {
        {"the same answer", [](const std::string&, const std::string&) {}, false},
        {"another body",
         [&](const std::string& path, const std::string&) { server.serve(path, rss("Renamed", {"Ep 2", "Ep 1"})); }, true},
        {"a record of an older version, without a digest",
         [&](const std::string&, const std::string& key) {
             // The body is still the same, but without a digest there is nothing to compare it
             // with, so the answer is parsed and saved again.
             state.feeds.update(key, [](feed_record& r) { r.saved_answer = {}; });
         },
         true},
        {"a record whose parse is not held",
         [&](const std::string&, const std::string& key) {
             // The digest still matches here. Taking the short way would leave the record without
             // any parse, so a held parse is a condition of its own.
             state.feeds.update(key, [](feed_record& r) { r.feed.reset(); });
         },
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own address, record and folder. It has already been
        // raised when the body runs, so it reads 2 during the second case.
        const std::string path = "/same" + std::to_string(n++);
        server.serve(path, rss("Chan", {"Ep 2", "Ep 1"}));
        const auto key = add(path);
        const auto first = check(key);
        ASSERT_EQ(first.last_check_result, "Success!");
        const fs::path folder = savepath / path.substr(1);
        ASSERT_FALSE(first.saved_answer.digest.empty());
        EXPECT_EQ(ordered_json::parse(read_file(folder / "url.dat"))["feed_digest"], first.saved_answer.digest);
        (void)ended_events();

        // These fields are spoiled on purpose: the good values expected after the second check can
        // then come only from that check, not from the first.
        state.feeds.update(key, [](feed_record& r) {
            r.last_check_date.clear();
            r.last_check_result = "Failed to update at feed retrieval stage.";
            r.http_status = 500;
            r.next_check_due = 0;
        });
        c.arrange(path, key);
        // The handle is compared by pointer further down. The same pointer means that the record
        // still holds the very same parse, not an equal one made again.
        const auto held = state.feeds.get(key)->feed;
        const ino_t before = file_identity(folder / "feed.dat");
        const auto r = check(key);

        EXPECT_EQ(file_identity(folder / "feed.dat") != before, c.saved);
        EXPECT_EQ(r.feed.operator->() != held.operator->(), c.saved) << "a new parse is filed only when saved";
        EXPECT_EQ(r.last_check_result, "Success!");
        EXPECT_EQ(r.http_status, 200);
        EXPECT_FALSE(r.last_check_date.empty());
        // The due time was set to 0 above, so this shows that the short way moves it too. The 200
        // seconds below the interval are slack.
        EXPECT_GT(r.next_check_due, epoch_seconds() + 7000);
        EXPECT_FALSE(r.saved_answer.digest.empty());
        // Both bodies have "Ep 2" as their newest entry, so even the renamed channel is no news.
        EXPECT_EQ(event_kinds(), std::vector<kind>{kind::checked}) << "no news";
        const auto stored = ordered_json::parse(read_file(folder / "url.dat"));
        EXPECT_EQ(stored["last_update"], r.last_check_date);
        EXPECT_EQ(stored["last_update_msg"], "Success!");
        EXPECT_EQ(stored["status"], 200);
        // The counter is 2 only in the second case, the one that serves another body. The last two
        // cases save again as well, but from the old body, so their title is still "Chan".
        EXPECT_EQ(channel_title(*cached_feed(state.store, key)), c.saved && n == 2 ? "Renamed" : "Chan");
    }
}

// The inner quotes belong to the value, since an HTTP entity tag is sent with them.
const std::string kTag = "\"5f3a-1c2\"";
const std::string kModified = "Tue, 01 Dec 2026 10:00:00 GMT";

// Whether the last GET of path asked the server for a change.
bool asked_if_changed(const LoopbackServer& server, const std::string& path) {
    const auto log = server.requests();
    // The log is read from its end, so the latest GET decides. HEAD requests and other paths are
    // skipped, and one of the two headers is enough. A path that was not fetched gives false.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->method == "GET" && it->path == path)
            return !it->header("If-None-Match").empty() || !it->header("If-Modified-Since").empty();
    return false;
}

// The validators of the saved answer are kept beside its digest and sent while the
// record holds both that parse and the digest; a 304 to them is filed as the unchanged
// answer. A 304 nobody asked for is a failed check, as before.
TEST_F(Engine, AnUnchangedAnswerIsAskedForWithItsValidators) {
    // The asked flag is about the request, and saved is about what the check did with the answer.
    // A 304 to validators is filed with status 200, like the answer it confirms, while a 304 that
    // nobody asked for is filed as 304 with a failure text.
    const struct {
        const char* name;
        bool honoured;  // the server answers 304 to matching validators
        std::function<void(const std::string& path, const std::string& key)> arrange;
        bool asked, saved;
        const char* result;
        int status;
    } cases[] = {
        {"validators kept", true, [](const std::string&, const std::string&) {}, true, false, "Success!", 200},
        {"a server that ignores them", false, [](const std::string&, const std::string&) {}, true, false, "Success!",
         200},
        {"the digest dropped",
         true,
         [&](const std::string&, const std::string& key) {
             // The tag and the modification time stay in the record, yet neither may be sent:
             // without the digest a 304 could not be tied to a saved parse.
             state.feeds.update(key, [](feed_record& r) { r.saved_answer.digest.clear(); });
         },
         false, true, "Success!", 200},
        {"the parse not held",
         true,
         [&](const std::string&, const std::string& key) {
             // Here the digest and the validators are all present. A 304 would bring no body to
             // parse, and the record would be left without a feed, so a plain GET is needed.
             state.feeds.update(key, [](feed_record& r) { r.feed.reset(); });
         },
         false, true, "Success!", 200},
        {"a 304 not asked for",
         true,
         [&](const std::string& path, const std::string& key) {
             // With the saved answer cleared the request carries no validators, and the path now
             // answers 304 to everyone.
             state.feeds.update(key, [](feed_record& r) { r.saved_answer = {}; });
             server.serve(path, "", "text/xml", 304);
         },
         false, false, "Failed to update at feed retrieval stage.", 304},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/tagged" + std::to_string(n++);
        server.serve_validated(path, rss("Chan", {"Ep 2", "Ep 1"}), kTag, kModified, c.honoured);
        const auto key = add(path);
        const auto first = check(key);
        // The first check has no saved answer behind it, so it must send a plain GET.
        EXPECT_FALSE(asked_if_changed(server, path));
        EXPECT_EQ(first.saved_answer.etag, kTag);
        EXPECT_EQ(first.saved_answer.last_modified, kModified);
        const fs::path folder = savepath / path.substr(1);
        const auto stored_first = ordered_json::parse(read_file(folder / "url.dat"));
        EXPECT_EQ(stored_first["feed_etag"], kTag);
        EXPECT_EQ(stored_first["feed_last_modified"], kModified);
        (void)ended_events();

        state.feeds.update(key, [](feed_record& r) {
            r.last_check_date.clear();
            r.last_check_result.clear();
            r.http_status = 500;
        });
        c.arrange(path, key);
        const auto held = state.feeds.get(key)->feed;
        const ino_t before = file_identity(folder / "feed.dat");
        const auto r = check(key);

        EXPECT_EQ(asked_if_changed(server, path), c.asked);
        EXPECT_EQ(file_identity(folder / "feed.dat") != before, c.saved);
        // The pointers are compared only where nothing is saved. That includes the failed 304,
        // which must leave the earlier parse in place.
        if (!c.saved) {
            EXPECT_EQ(r.feed.operator->(), held.operator->()) << "not parsed";
        }
        EXPECT_EQ(r.last_check_result, c.result);
        EXPECT_EQ(r.http_status, c.status);
        EXPECT_FALSE(r.last_check_date.empty());
        // The failed 304 ends as "checked" too. The kind "failed" is seen in the test where no
        // answer comes at all.
        EXPECT_EQ(event_kinds(), std::vector<kind>{kind::checked}) << "no news";
        const auto stored = ordered_json::parse(read_file(folder / "url.dat"));
        EXPECT_EQ(stored["last_update_msg"], c.result);
        EXPECT_EQ(stored["status"], c.status);
    }
}

// Validators go only to the address their answer came from: not to the address a feed
// has moved to, nor after the saved parse failed to be written.
TEST_F(Engine, ValidatorsAreSentOnlyWithTheSavedAnswer) {
    // Both addresses use the same tag and time, so validators carried over from the old address
    // would match at the new one.
    server.serve_validated("/moving", rss("Chan", {"Ep"}), kTag, kModified);
    server.serve_validated("/moved", rss("Chan", {"Ep"}), kTag, kModified);
    const auto key = add("/moving");
    check(key);
    server.redirect("/moving", 301, server.url("/moved"));
    check(key);
    // Every request to the new address is looked at, whatever its method. Joining the two headers
    // gives an empty string only if both are absent.
    for (const auto& req : server.requests())
        if (req.path == "/moved") {
            EXPECT_EQ(req.header("If-None-Match") + req.header("If-Modified-Since"), "") << req.method;
        }
    const auto there = state.feeds.get(server.url("/moved"));
    ASSERT_TRUE(there);
    EXPECT_EQ(there->last_check_result, "Success!");
    EXPECT_EQ(there->saved_answer.etag, kTag) << "the new address's own answer";

    server.serve_validated("/unsaved", rss("Chan", {"Ep"}), kTag, kModified);
    const auto unsaved = add("/unsaved");
    check(unsaved);
    const fs::path folder = savepath / "unsaved";
    // A folder with something in it now stands where the file belongs. A file cannot be renamed
    // onto a folder, so the save fails while the rest of the check works.
    fs::remove(folder / "feed.dat");
    fs::create_directories(folder / "feed.dat" / "in the way");
    // The new body and tag keep the answer from passing as unchanged, so the check gets as far as
    // the save that fails.
    server.serve_validated("/unsaved", rss("Chan", {"Ep 2", "Ep"}), "\"other\"", kModified);
    const auto failed = check(unsaved);
    EXPECT_NE(failed.last_check_result.find("feed saving"), std::string::npos);
    // The old digest and tag have to go along with the failed save: the record's answer and the
    // content on disk no longer belong together.
    EXPECT_EQ(failed.saved_answer.digest, "");
    EXPECT_EQ(failed.saved_answer.etag, "");
    const auto stored = ordered_json::parse(read_file(folder / "url.dat"));
    EXPECT_FALSE(stored.contains("feed_digest")) << "the next start must not take the old feed.dat for this answer";
    EXPECT_FALSE(stored.contains("feed_etag"));
    // The next check must fetch the whole feed. A 304 now would confirm an answer that was never
    // written.
    check(unsaved);
    EXPECT_FALSE(asked_if_changed(server, "/unsaved"));
}

TEST(News, NotificationsFollowTheSettingAndTheRecentListKeepsTheLast) {
    const struct {
        const char* setting;
        const char* category;
        bool notified;
    } cases[] = {{"Never.", "favorite", false},
                 {"On Favorite feeds only.", "rss", false},
                 {"On Favorite feeds only.", "favorite", true},
                 {"Every feed.", "rss", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.category);
        user_settings s;
        s.notifications = c.setting;
        s.recent_limit = 3;
        // The list is already at its limit of 3. Adding "Chan: Newest" pushes out the oldest
        // entry, "a", and leaves b, c and the new one.
        s.recent_changes = {{"a", "k"}, {"b", "k"}, {"c", "k"}};
        check_event news;
        news.what = kind::news;
        news.feed_key = "http://f/";
        news.feed_name = "Daily";
        news.category = c.category;
        news.channel_title = "Chan";
        news.entry_title = "Newest";
        // This differs from the feed key so that the two uses can be told apart: the notification
        // links to this address, while the recent list keeps the key of the feed.
        news.link = "http://f/final";
        const auto response = take_news(s, news);
        ASSERT_EQ(response.notification.has_value(), c.notified);
        if (c.notified) {
            EXPECT_EQ(response.notification->title, "Daily has updates.");
            EXPECT_EQ(response.notification->text, "The feed, Daily has just been updated and has new content.");
            EXPECT_EQ(response.notification->link, "http://f/final");
        }
        // The sound and the recent list are checked in every case, also where no notification is
        // given: the setting rules the notification alone.
        EXPECT_EQ(response.sound, "ding.ogg");
        EXPECT_EQ(s.recent_changes,
                  (std::vector<recent_item>{{"b", "k"}, {"c", "k"}, {"Chan: Newest", "http://f/"}}));
    }
    user_settings quiet;
    // The word "none" leaves the response without a sound, so callers have to test for one before
    // they play it.
    quiet.feed_updated_sound = "none";
    EXPECT_FALSE(take_news(quiet, check_event{}).sound);
}

TEST_F(Engine, AtStartATornCachedFeedIsCheckedAndRebuilt) {
    server.serve("/feed", rss("Chan", {"Ep 2", "Ep 1"}));
    const auto key = add("/feed");
    // The JSON stops in the middle of a string, as a write that was cut off would leave it, and
    // cannot be parsed.
    write_file(savepath / "feed" / "feed.dat", R"({"status":200,"href":"","bozo":false,"feed":{"title":"Ch)");
    start_cached_feed_loader(state.checks, state.feeds_left_to_load);
    ASSERT_TRUE(wait_for_workers());
    EXPECT_EQ(server.requests().size(), 1u) << "the feed was checked";
    // Read from the disk and not from the record, which proves that the check replaced the torn
    // file.
    const auto rebuilt = read_cached_feed(savepath, *state.feeds.get(key));
    EXPECT_EQ(channel_title(*rebuilt), "Chan");
    EXPECT_EQ(rebuilt->entries->size(), 2u);
}

TEST_F(Engine, FailuresAreRecordedWithoutLosingTheCachedParse) {
    server.serve("/good", rss("Chan", {"Ep"}));
    const auto key = add("/good");
    auto good = check(key);
    ASSERT_TRUE(good.feed);
    // The bytes of the last good save. Each failure below must leave the file exactly like this.
    const std::string cached = read_file(savepath / "good" / "feed.dat");

    struct Case {
        const char* name;
        std::function<void()> arrange;
        int status;
        const char* message;
    };
    // The status alone does not decide: the last two cases answer with 200 and fail all the same,
    // because no feed comes out of the body. The status of the answer is recorded in each case.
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
        // The case before has left the category at "error". Setting it back shows that this check
        // is the one that changes it.
        state.feeds.update(key, [](feed_record& r) { r.category = "favorite"; });
        auto r = check(key);
        EXPECT_EQ(r.http_status, c.status);
        EXPECT_EQ(r.category, "error");
        EXPECT_EQ(r.last_check_result, c.message);
        ASSERT_TRUE(r.feed);
        EXPECT_EQ(entries_kept(key), 1u);
        EXPECT_EQ(read_file(savepath / "good" / "feed.dat"), cached);
    }
    // A real feed that has emptied is the feed as it now is.
    server.serve("/good", rss("Chan", {}));
    auto emptied = check(key);
    EXPECT_EQ(emptied.last_check_result, "Success!");
    ASSERT_TRUE(emptied.feed);
    EXPECT_EQ(entries_kept(key), 0u);
    EXPECT_NE(read_file(savepath / "good" / "feed.dat"), cached);
}

TEST_F(Engine, AFeedServedWith503IsInError) {
    // The body is a complete feed, so the status is the only reason for the error category here.
    server.serve("/feed", rss("Chan", {"Ep"}), "text/xml", 503);
    auto r = check(add("/feed", "favorite"));
    EXPECT_EQ(r.category, "error");
    EXPECT_EQ(r.http_status, 503);
}

TEST_F(Engine, AnErrorFeedComesBackAsItsCategory) {
    // The .mp3 address with a query makes this a podcast. The category is worked out from the
    // parse, so the feed does not just go back to "rss".
    server.serve("/feed", rss("Chan", {"Ep"}, "http://example.com/a.mp3?x=1"));
    auto r = check(add("/feed", "error"));
    EXPECT_EQ(r.category, "podcast");
}

TEST_F(Engine, NoAnswerKeepsStatusAndTypeAndMovesTheDueTime) {
    feed_record rec;
    // Nothing listens on this port, so there is no HTTP answer and no new status. The record is
    // filed directly because its address is not one of the loopback server's.
    rec.key = "http://127.0.0.1:" + std::to_string(closed_port()) + "/feed";
    rec.folder_title = "dead";
    rec.category = "favorite";
    rec.http_status = 200;
    state.feeds.put(rec);
    auto r = check(rec.key);
    EXPECT_EQ(r.last_check_result, "Failed to update at feed retrieval stage.");
    // A refused connection says nothing about the feed itself, so the category and the status of
    // the last answer stay, unlike after a 404.
    EXPECT_EQ(r.category, "favorite");
    EXPECT_EQ(r.http_status, 200);
    EXPECT_GT(r.next_check_due, epoch_seconds() + 7000);
    EXPECT_EQ(event_kinds(), std::vector<kind>{kind::failed});
}

TEST_F(Engine, APermanentMoveRefilesTheRecord) {
    server.serve("/new", rss("Chan", {"Ep"}));
    server.redirect("/old", 301, server.url("/new"));
    const auto old_key = add("/old");
    // The returned record is of no use here, since the old key has left the table. The test looks
    // the record up under its new address instead.
    check(old_key);
    EXPECT_FALSE(state.feeds.contains(old_key));
    auto moved = state.feeds.get(server.url("/new"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->key, server.url("/new"));
    EXPECT_EQ(moved->last_check_result, "Success!");
    // The folder keeps its old name although the address has changed: "url.dat" in "old" now holds
    // the new address under "0".
    auto stored = ordered_json::parse(read_file(savepath / "old" / "url.dat"));
    EXPECT_EQ(stored["0"], server.url("/new"));
    EXPECT_EQ(ended_events().back().feed_key, server.url("/new"));
}

TEST_F(Engine, AMoveOntoAnotherFeedKeepsThatFeed) {
    server.serve("/new", rss("Chan", {"Ep"}));
    server.redirect("/old", 301, server.url("/new"));
    const auto old_key = add("/old");
    const auto other = add("/new", "favorite");
    // Both records are written to disk first. Dropping the moved feed then has to remove its
    // "url.dat" as well, or the next start would load it again beside the feed that was kept.
    save_feed(state.store, old_key);
    save_feed(state.store, other);
    check(old_key);
    EXPECT_FALSE(state.feeds.contains(old_key));
    auto kept = state.feeds.get(other);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->folder_title, "new");
    EXPECT_EQ(kept->category, "favorite");
    // The drop holds at the next start too, and the dropped feed's downloads stay.
    EXPECT_FALSE(fs::exists(savepath / "old" / "url.dat"));
    EXPECT_TRUE(fs::is_directory(savepath / "old" / "downloads"));
    const auto loaded = load_feed_folders(savepath);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].key, other);
}

// A record whose "url.dat" has no title that names a folder is checked into the folder
// the start loaded it from, whatever that folder is called, and is found there again. It
// is shown by a name of text, never blank, also when its folder's name is neither.
TEST_F(Engine, ARecordWithoutAUsableTitleIsCheckedIntoItsOwnFolder) {
    server.serve("/feed", rss("Chan", {"Ep"}));
    const std::string key = server.url("/feed");
    // The folder is named in the bytes on disk and shown in text. "Caf\xE9" must stay the name of
    // the folder, while the record shows it as UTF-8. A name of blanks alone cannot be shown, so
    // the host of the address stands in for it.
    const struct {
        const char* what;
        std::string folder;
        std::string stored;  // KEY stands for the address
        std::string shown;
    } cases[] = {
        {"no title", "My feed", R"({"0":"KEY","type":"rss"})", "My feed"},
        {"null", "My feed", R"({"0":"KEY","type":"rss","title":null})", "My feed"},
        {"empty", "My feed", R"({"0":"KEY","type":"rss","title":""})", "My feed"},
        {"blanks", "My feed", R"({"0":"KEY","type":"rss","title":" \t "})", "My feed"},
        // Folder names that no title makes again.
        {"ending in a blank", "My feed ", R"({"0":"KEY","type":"rss"})", "My feed "},
        {"beginning with http", "http feed", R"({"0":"KEY","type":"rss"})", "http feed"},
        {"with replaced characters", "News: daily", R"({"0":"KEY","type":"rss","title":""})", "News: daily"},
        {"list form", "News: daily", R"(["KEY",0,0,7200,"rss","Old"])", "News: daily"},
        // A store copied from a system that wrote Latin-1, and a name of blanks.
        {"Latin-1", "Caf\xE9", R"({"0":"KEY","type":"rss"})", "Caf\u00e9"},
        {"Latin-1 beside UTF-8", "Caf\xE9 \u00e9t\u00e9", R"(["KEY",0,0,7200,"rss","Old"])", "Caf\u00e9 \u00e9t\u00e9"},
        {"only blanks", "   ", R"({"0":"KEY","type":"rss","show_as":" "})", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table and the disk are both emptied, so each case sees just the record it writes
        // itself.
        state.feeds.erase(key);
        fs::remove_all(savepath);
        std::string stored = c.stored;
        // The port of the server is known only at run time, so the address is filled in here. Each
        // stored text holds KEY once.
        stored.replace(stored.find("KEY"), 3, key);
        write_file(savepath / c.folder / "url.dat", stored);
        for (auto& r : load_feed_folders(savepath)) state.feeds.put(std::move(r));
        EXPECT_EQ(state.feeds.get(key).value_or(feed_record{}).display_name, c.shown);
        EXPECT_EQ(check(key).last_check_result, "Success!");

        // The save folder must hold exactly this one entry. If the check worked out a folder name
        // from a title again, a second folder would appear beside the first.
        const std::vector<fs::path> folders(fs::directory_iterator(savepath), {});
        EXPECT_EQ(folders, std::vector<fs::path>{savepath / c.folder});
        EXPECT_TRUE(fs::exists(savepath / c.folder / "feed.dat"));
        // Loading again stands for the next start. It must find the checked record in the same
        // folder and under the same shown name.
        const auto next_start = load_feed_folders(savepath);
        ASSERT_EQ(next_start.size(), 1u);
        EXPECT_EQ(next_start[0].last_check_result, "Success!") << "the checked record";
        EXPECT_EQ(next_start[0].display_name, c.shown);
        EXPECT_EQ(feed_folder(savepath, next_start[0]), savepath / c.folder);
    }
}

TEST_F(Engine, APermanentThenTemporaryRedirectStaysPut) {
    server.serve("/final", rss("Chan", {"Ep"}));
    server.redirect("/mid", 302, server.url("/final"));
    server.redirect("/old", 301, server.url("/mid"));
    const auto key = add("/old");
    auto r = check(key);
    // One temporary hop is enough to keep the record where it is. It is not refiled under "/mid"
    // either, although the move to that address was permanent.
    EXPECT_TRUE(state.feeds.contains(key));
    EXPECT_EQ(r.http_status, 302);  // the second fetch, from the permanent target, is recorded
    EXPECT_EQ(server.requests().back().path, "/final");
}

TEST_F(Engine, TheEarlierFinalAddressIsUsedWhileItAnswers) {
    server.serve("/feed", rss("Chan", {"Ep"}));
    server.serve("/final", rss("Chan", {"Ep"}));
    const auto key = add("/feed");
    // This stands for an earlier check that ended at "/final". The record's parse carries that
    // address, and the next check reads it from there.
    auto earlier = std::make_shared<parsed_feed>();
    earlier->href = server.url("/final");
    state.feeds.update(key, [&](feed_record& r) { r.feed = earlier; });
    check(key);
    auto reqs = server.requests();
    ASSERT_GE(reqs.size(), 2u);
    // A HEAD tests the earlier address first. Since it answers, the feed is fetched from there and
    // "/feed" is left out.
    EXPECT_EQ(reqs[0].method, "HEAD");
    EXPECT_EQ(reqs[0].path, "/final");
    EXPECT_EQ(reqs[1].path, "/final");

    // With 405 the earlier address no longer counts as answering, so the check goes back to the
    // feed's own address.
    server.handle("/final", [](const httplib::Request&, httplib::Response& res) { res.status = 405; });
    check(key);
    EXPECT_EQ(server.requests().back().path, "/feed");
}

// Either answer of the test would lead to the same address: only the feed is fetched.
TEST_F(Engine, AFeedLastAnsweredAtItsOwnAddressIsNotTestedFirst) {
    server.serve("/feed", rss("Chan", {"Ep"}));
    const auto key = add("/feed");
    check(key);
    // The rest of the test rests on this: the last answer came from the feed's own address, so
    // there is no other address to test.
    ASSERT_EQ(state.feeds.get(key)->feed->href, key);
    check(key);
    for (const auto& req : server.requests()) EXPECT_EQ(req.method, "GET");
}

TEST_F(Engine, ALoginGoesAsBasicAuthNeverInTheAddress) {
    server.serve("/private", rss("Chan", {"Ep"}));
    // The password holds "@", ":" and "/", the characters that divide an address into its parts.
    // Put into the address as it is, it would change where the request goes.
    server.require_basic_auth("/private", "me", "p@ss:w/rd");
    const auto key = add("/private");
    state.feeds.update(key, [](feed_record& r) { r.login = feed_login{"me", platform::protect("p@ss:w/rd")}; });
    auto r = check(key);
    EXPECT_EQ(r.last_check_result, "Success!");
    ASSERT_TRUE(r.feed);
    // Neither the address kept with the parse nor the file written from it may show the password.
    EXPECT_EQ(r.feed->href.find("p@ss"), std::string::npos);
    EXPECT_EQ(read_file(savepath / "private" / "feed.dat").find("p@ss"), std::string::npos);
}

// The login belongs to the feed's own address: a redirect elsewhere never carries it,
// neither on the check that follows it nor on the next, which starts at the address
// the first one ended on.
TEST_F(Engine, ALoginGoesOnlyToTheFeedsOwnOrigin) {
    // The second server has a port of its own, which makes it another origin even on the same
    // host.
    LoopbackServer elsewhere;
    elsewhere.serve("/feed", rss("Chan", {"Ep"}));
    server.redirect("/private", 302, elsewhere.url("/feed"));
    const auto key = add("/private");
    state.feeds.update(key, [](feed_record& r) { r.login = feed_login{"me", platform::protect("secret")}; });
    // Round 0 sends one GET to the feed's own server with the login and one GET elsewhere without
    // it. Round 1 starts at the earlier final address with HEAD and GET. That leaves one request
    // on the first server and at least three on the other.
    for (int round = 0; round < 2; ++round) {
        const auto r = check(key);
        EXPECT_EQ(r.last_check_result, "Success!") << round;
        ASSERT_TRUE(r.feed);
        EXPECT_EQ(r.feed->href, elsewhere.url("/feed")) << round;
    }
    ASSERT_EQ(server.requests().size(), 1u) << "the second check goes to the earlier final address";
    EXPECT_FALSE(server.requests()[0].header("Authorization").empty());
    ASSERT_GE(elsewhere.requests().size(), 3u);  // GET, then HEAD and GET
    for (const auto& req : elsewhere.requests()) EXPECT_EQ(req.header("Authorization"), "") << req.method;
}

TEST_F(Engine, AFeedOfMoreEntriesThanCanBeKeptIsCutAndSaysSo) {
    std::vector<std::string> items;
    // The items run from "Ep 0", the newest, to "Ep 10004". Keeping 10000 cuts the five oldest off
    // the end, so the newest title is not affected.
    for (int i = 0; i < 10005; ++i) items.push_back("Ep " + std::to_string(i));
    server.serve("/huge", rss("Chan", items));
    const auto key = add("/huge");
    const auto r = check(key);
    ASSERT_TRUE(r.feed);
    EXPECT_EQ(entries_kept(key), 10000u);
    EXPECT_EQ(r.newest_entry_title, "Ep 0");
    // The text begins with "Success!" but is not equal to it, so code that compares with the bare
    // word does not match this result.
    EXPECT_EQ(r.last_check_result,
              "Success! The feed has more entries than can be kept: only the first 10000 were read.");
}

TEST_F(Engine, AnUnreadablePasswordWaitsAMinuteBeforeTheNextTry) {
    server.serve("/private", rss("Chan", {"Ep"}));
    const auto key = add("/private");
    // The stored password cannot be turned back into text, so the check ends before any request is
    // made.
    state.feeds.update(key, [](feed_record& r) { r.login = feed_login{"me", "qp1:broken"}; });
    const double before = epoch_seconds();
    auto r = check(key);
    EXPECT_EQ(r.last_check_result, "Failed to update at url construction phase.");
    // The due time is about a minute away, with a second of slack, and well short of the ordinary
    // 7200 seconds.
    EXPECT_GE(r.next_check_due, before + 59);
    EXPECT_LT(r.next_check_due, before + 7200);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Engine, ABlockedFeedStaysBlockedThroughACheck) {
    server.serve("/feed", rss("Chan", {"Ep"}));
    const auto key = add("/feed");
    // Twice the current time lies decades ahead. A check asked for by hand still runs for a
    // blocked feed, but it must leave this value alone instead of setting now plus the interval.
    const double blocked = epoch_seconds() * 2;
    state.feeds.update(key, [&](feed_record& r) {
        r.blocked = true;
        r.next_check_due = blocked;
    });
    auto r = check(key);
    EXPECT_EQ(r.next_check_due, blocked);
}

// Answers that wait until the gate opens, counting how many wait at once. Its state is
// shared with the server's handlers, so either may go first.
class gated_feeds {
public:
    // If a test stops early, answers may still be waiting. Opening the gate lets them go at once
    // instead of after their 20 seconds.
    ~gated_feeds() { open(); }

    void serve(LoopbackServer& on, const std::string& path) {
        // The handler holds its own share of the state and not a pointer to this object, so it can
        // still run when the object is gone.
        on.handle(path, [g = gate_](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(g->mu);
            // The count is raised and compared in one step under the lock, so "most" holds the
            // true peak.
            g->most = std::max(g->most, ++g->waiting);
            g->changed.notify_all();
            // An answer that arrives after the gate has opened passes straight through. The time
            // limit keeps a test that does not open the gate from hanging.
            g->changed.wait_for(lock, std::chrono::seconds(20), [&] { return g->open; });
            --g->waiting;
            res.set_content(rss("Chan", {"Ep"}), "text/xml");
        });
    }
    void open() {
        std::lock_guard lock(gate_->mu);
        // Nothing sets this back to false: a gate opens once and then stays open.
        gate_->open = true;
        gate_->changed.notify_all();
    }
    bool wait_until_waiting(int n) {
        std::unique_lock lock(gate_->mu);
        // The count has to be exactly n. If more answers arrived than that, the wait would run out
        // after ten seconds and return false.
        return gate_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate_->waiting == n; });
    }
    int waiting() const {
        std::lock_guard lock(gate_->mu);
        return gate_->waiting;
    }
    int most() const {
        std::lock_guard lock(gate_->mu);
        return gate_->most;
    }

private:
    // One mutex guards all the fields. The same condition variable serves arrivals and the
    // opening, with different threads waiting for each, so both sides wake all waiters.
    struct state {
        std::mutex mu;
        std::condition_variable changed;
        int waiting = 0, most = 0;
        bool open = false;
    };
    std::shared_ptr<state> gate_ = std::make_shared<state>();
};

class Scheduler : public Engine {
protected:
    // `n` due feeds whose answers wait at the gate.
    std::vector<std::string> add_gated(int n) {
        std::vector<std::string> keys;
        for (int i = 0; i < n; ++i) {
            // The number runs on across calls: after ten feeds, a further three get "/g10" to
            // "/g12" and do not fall on earlier ones.
            const std::string path = "/g" + std::to_string(gated_added++);
            gate.serve(server, path);
            keys.push_back(add(path));
        }
        return keys;
    }
    std::size_t checked(const std::vector<std::string>& keys) {
        std::size_t n = 0;
        // Each key must still be in the table, as the record is read without a test. A success
        // with a note after it would not be counted.
        for (const auto& k : keys) n += state.feeds.get(k)->last_check_result == "Success!" ? 1 : 0;
        return n;
    }
    bool wait_until_checked(const std::vector<std::string>& keys) {
        // The records are polled, as freed slots go on starting checks meanwhile. True says only
        // that each record shows its success; callers still wait for the workers before they
        // compare events or counts.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (checked(keys) < keys.size() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return checked(keys) == keys.size();
    }
    std::vector<std::string> started_keys() {
        std::vector<std::string> out;
        // This empties the whole queue and drops the events that tell of ended checks, so it
        // cannot be followed by event_kinds for the same checks.
        for (const auto& e : state.events.take_all())
            if (e.what == kind::started) out.push_back(e.feed_key);
        return out;
    }

    // As a member of the derived fixture the gate is destroyed before the server in the base, so
    // waiting handlers are released before the server goes down.
    gated_feeds gate;
    int gated_added = 0;
};

TEST_F(Scheduler, OnlyDueFeedsStartInTableOrder) {
    // The same value fills the table and goes to start_due below, so "due now" tests the exact
    // boundary: a due time equal to now starts.
    const double now = epoch_seconds();
    const struct {
        const char* name;
        double due;
        bool blocked, under_check, starts;
    } cases[] = {
        {"due long ago", 0, false, false, true},
        {"due in a minute", now + 60, false, false, false},
        {"due now", now, false, false, true},
        {"blocked, its due time far off", now * 2, true, false, false},
        {"blocked with a past due time", 0, true, false, false},
        {"under check already", 0, false, true, false},
        {"due a second ago", now - 1, false, false, true},
    };
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string path = "/f" + std::to_string(i);
        server.serve(path, rss("Chan", {"Ep"}));
        const auto key = add(path);
        state.feeds.update(key, [&](feed_record& r) {
            r.next_check_due = c.due;
            r.blocked = c.blocked;
            r.check_running = c.under_check;
        });
        if (c.starts) expected.push_back(key);
    }
    state.checks.start_due(now);
    ASSERT_TRUE(wait_for_workers());
    // The feeds 0, 2 and 6 start, in the order in which they were added. Their due times differ,
    // and the oldest or the latest does not go first for that.
    EXPECT_EQ(started_keys(), expected);
    std::set<std::string> asked;
    for (const auto& q : server.requests()) asked.insert(q.path);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(asked.count("/f" + std::to_string(i)), cases[i].starts ? 1u : 0u) << cases[i].name;
}

// One hand-over is enough: each check that ends starts the next due feed, never more
// than ten at once, and each feed then waits for its own interval.
TEST_F(Scheduler, FreedSlotsStartTheNextDueFeedTenAtATime) {
    // Ten of the 25 checks can run at once, so 15 wait for a freed slot.
    const auto keys = add_gated(25);
    state.feeds.update(keys[24], [](feed_record& r) { r.check_interval = 60; });
    state.checks.start_due(epoch_seconds());
    ASSERT_TRUE(gate.wait_until_waiting(10));
    std::vector<std::thread> beats;  // the cap holds however many hand over at once
    for (int t = 0; t < 8; ++t)
        beats.emplace_back([&] {
            for (int i = 0; i < 20; ++i) state.checks.start_due(epoch_seconds());
        });
    for (auto& t : beats) t.join();
    EXPECT_EQ(state.checks.request(keys[0]), check_engine::request_outcome::refused) << "under check";
    // A check started beyond the cap would need a moment to reach the server. The pause gives it
    // time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gate.waiting(), 10);
    EXPECT_EQ(state.checks.running(), 10);
    EXPECT_EQ(started_keys(), std::vector<std::string>(keys.begin(), keys.begin() + 10)) << "in table order";

    gate.open();
    EXPECT_TRUE(wait_until_checked(keys));
    ASSERT_TRUE(wait_for_workers());
    EXPECT_EQ(gate.most(), 10);
    // The first ten start events were taken above, so only the 15 feeds started by freed slots are
    // left. No further start_due was needed for them.
    EXPECT_EQ(started_keys().size(), 15u);

    const double now = epoch_seconds();
    state.checks.start_due(now);
    EXPECT_TRUE(started_keys().empty()) << "every feed waits for its interval";
    // A time 61 seconds ahead is past the 60-second interval of the last feed and far short of the
    // 7200 seconds of the others.
    state.checks.start_due(now + 61);
    ASSERT_TRUE(wait_for_workers());
    EXPECT_EQ(started_keys(), std::vector<std::string>{keys[24]}) << "the one with a minute's interval";
}

TEST_F(Scheduler, StoppingStartsNothingMore) {
    // Ten checks run and five feeds are due without a slot. The one asked for by hand counts as
    // waiting until the stop drops it.
    const auto keys = add_gated(15);
    state.checks.start_due(epoch_seconds());
    ASSERT_TRUE(gate.wait_until_waiting(10));
    EXPECT_EQ(state.checks.request(keys[14]), check_engine::request_outcome::waiting);
    state.checks.stop();
    EXPECT_EQ(state.checks.waiting(), 0u) << "closing drops what waits";
    gate.open();
    ASSERT_TRUE(wait_for_workers());
    // The gate opens after the stop, so ten checks finish and their slots come free, but none of
    // the other five feeds may start in them.
    EXPECT_EQ(checked(keys), 10u) << "the running checks end; no freed slot is filled";
    state.checks.start_due(epoch_seconds());
    EXPECT_EQ(state.checks.request(keys[14]), check_engine::request_outcome::refused);
    EXPECT_EQ(state.checks.running(), 0);
    EXPECT_EQ(state.workers.running(), 0);
    EXPECT_EQ(state.checks.request("http://not/in/table"), check_engine::request_outcome::refused);
}

// Checks asked for while every slot is taken are not lost: each waits, once, and starts
// as a slot frees, a blocked feed's too.
TEST_F(Scheduler, ChecksAskedForWhileEverySlotIsTakenWaitForOne) {
    using enum check_engine::request_outcome;
    const auto running = add_gated(10);
    state.checks.start_due(epoch_seconds());
    ASSERT_TRUE(gate.wait_until_waiting(10));

    // An hour ahead, so the feeds asked for are not due. Only the request can be what starts them.
    const double later = epoch_seconds() + 3600;
    const auto asked = add_gated(3);
    state.feeds.update(asked[0], [](feed_record& r) { r.blocked = true; r.next_check_due = epoch_seconds() * 2; });
    for (const auto& k : {asked[1], asked[2]}) state.feeds.update(k, [&](feed_record& r) { r.next_check_due = later; });
    // This feed is due but not asked for. It has to start from a freed slot as well, next to those
    // that were requested.
    const auto due = add_gated(1);
    for (const auto& k : asked) EXPECT_EQ(state.checks.request(k), waiting);
    EXPECT_EQ(state.checks.request(asked[0]), waiting) << "asked twice, waits once";
    EXPECT_EQ(state.checks.request(running[3]), refused) << "under check";
    EXPECT_EQ(state.checks.waiting(), 3u);
    // Called only to drop the start events of the first ten checks, so that the count below covers
    // the later ones.
    started_keys();

    gate.open();
    std::vector<std::string> all = running;
    all.insert(all.end(), asked.begin(), asked.end());
    all.push_back(due[0]);
    EXPECT_TRUE(wait_until_checked(all));
    ASSERT_TRUE(wait_for_workers());
    // Three feeds that were asked for and one that was due make four. The feed asked for twice
    // adds one start, not two.
    EXPECT_EQ(started_keys().size(), 4u) << "each feed once";
    EXPECT_TRUE(state.feeds.get(asked[0])->blocked);
}

// At start every feed without a usable cache is checked in the same cycle, however
// many there are, not only the first ten.
TEST_F(Scheduler, AtStartEveryFeedWithoutACacheIsChecked) {
    std::vector<std::string> keys;
    const double later = epoch_seconds() + 3600;
    for (int i = 0; i < 50; ++i) {
        const std::string path = "/u" + std::to_string(i);
        server.serve(path, rss("Chan", {"Ep"}));
        keys.push_back(add(path));
        // None of the feeds is due for an hour, so the lack of a cache is the only reason for a
        // check. With 50 feeds and ten slots, most of the requests have to wait for their turn.
        state.feeds.update(keys.back(), [&](feed_record& r) { r.next_check_due = later; });
    }
    start_cached_feed_loader(state.checks, state.feeds_left_to_load);
    EXPECT_TRUE(wait_until_checked(keys));
    ASSERT_TRUE(wait_for_workers());
    // One request for each feed: none is left out and none is checked twice.
    EXPECT_EQ(server.requests().size(), 50u);
}

TEST(FeedShortName, TheDomainStandsForAnAddressName) {
    feed_record r;
    r.key = "http://feeds.example.co.uk/x";
    r.display_name = "http://feeds.example.co.uk/x";
    // The subdomain "feeds" goes, but "co.uk" counts as one ending, so three labels stay. The
    // comma and the blank are part of the result. A name that is not an address comes back
    // unchanged.
    EXPECT_EQ(feed_short_name(r), "example.co.uk, ");
    r.display_name = "Daily";
    EXPECT_EQ(feed_short_name(r), "Daily");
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
        // The type is left empty, so the categories below depend on the addresses alone.
        for (auto& h : hrefs) e["links"].push_back({{"href", h}, {"type", ""}});
        return e;
    };
    EXPECT_EQ(feed_category(parsed_feed{}), "error");
    parsed_feed no_title;
    no_title.feed = ordered_json::object();
    // The entry list is present though empty, so the lack of a title is what makes this an error.
    // The next check with a title and no entries gives "rss".
    no_title.entries.emplace();
    EXPECT_EQ(feed_category(no_title), "error");
    EXPECT_EQ(feed_category(feed_with({})), "rss");
    EXPECT_EQ(feed_category(feed_with({entry({"http://a/x.mp3?q=1"})})), "podcast");
    EXPECT_EQ(feed_category(feed_with({entry({"http://a/x.MP3"})})), "rss");
    EXPECT_EQ(feed_category(feed_with({entry({"http://a/page"}), entry({"http://a/x.ogg"})})), "rss");

    // Numbers count from the oldest entry at the end, so of three entries the first becomes "Item
    // 3" and the last "Item 1". The middle one has a title, though an empty one, so it is left
    // alone, but its place still counts.
    auto f = feed_with({ordered_json::object(), {{"title", ""}}, ordered_json::object()});
    name_untitled_entries(f);
    EXPECT_EQ(entry_title((*f.entries)[0]), "Item 3");
    EXPECT_EQ(entry_title((*f.entries)[1]), "");
    EXPECT_EQ(entry_title((*f.entries)[2]), "Item 1");
}

TEST_F(Engine, NextFeedIn) {
    // An empty table gives the interval passed in, turned from seconds into milliseconds.
    EXPECT_EQ(next_check_in_ms(state.feeds, 7200), 7200000);
    feed_record r;
    r.key = "a";
    r.next_check_due = epoch_seconds() + 90;
    state.feeds.put(r);
    EXPECT_NEAR(next_check_in_ms(state.feeds, 7200), 90000, 1500);
    r.key = "b";
    // The feed that is due first decides, and it is long overdue. The result is a floor of 700
    // milliseconds, not zero or a negative wait.
    r.next_check_due = 0;
    state.feeds.put(r);
    EXPECT_EQ(next_check_in_ms(state.feeds, 7200), 700);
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
    // The walker reads copies of the records, changes one that is also being checked and empties
    // the event queue, all without any pause, so that its calls fall between the steps of the
    // checks.
    std::thread walker([&] {
        while (!stop) {
            for (const auto& r : state.feeds.snapshot()) (void)r.display_name.size();
            state.feeds.update(keys[0], [](feed_record& r) { r.unseen = false; });
            (void)state.events.take_all();
            (void)next_check_in_ms(state.feeds, 7200);
        }
    });
    for (int round = 0; round < 3; ++round) {
        // After a round the feeds are due only in two hours, so their due time is set back. From
        // the second round on the list also names feeds that were already erased.
        for (const auto& k : keys) state.feeds.update(k, [](feed_record& r) { r.next_check_due = 0; });
        state.checks.start_due(epoch_seconds());
        // The feeds 29, 28 and 27 are erased in turn right after the checks were started, so a
        // check may find its record gone when it ends.
        state.feeds.erase(keys[29 - round]);
        // An assertion that returns from the test would destroy the walker while it can still be
        // joined, and that ends the whole program. The loop therefore notes a failure and goes on.
        EXPECT_TRUE(wait_for_workers());
    }
    // The flag must be set before the join, or the walker would loop for ever.
    stop = true;
    walker.join();
    EXPECT_EQ(state.feeds.get(keys[1])->last_check_result, "Success!");
}

}  // namespace
}  // namespace quillet::testing
