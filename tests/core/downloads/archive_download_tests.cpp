// A feed's episodes downloaded one after another against the loopback server: whole
// episodes, resumed ones, answers that must leave the local files alone, abort and
// the program's end, and the message at the end.
#include "core/downloads/archive_download.h"
#include "core/store/info_table.h"
#include "core_fixture.h"
#include "loopback_server.h"

#include <httplib.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <thread>

using namespace quillet;
using namespace quillet::downloads;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// How the server answers the size check: sized carries a length, unsized is a 200 without one, and
// the other two are error statuses.
enum class head_answer { sized, unsized, missing, not_allowed };
// honest: the server library's own ranges; whole: 200 with everything, whatever was
// asked; shifted: 206 starting a byte after the one asked for; in_pieces: 206 with at
// most 50000 bytes from the one asked for.
enum class get_answer { honest, whole, shifted, unsatisfiable, missing, in_pieces };

// A body of a chosen stretch, sent chunked so that the server library adds no range of its own.
void send_chunked(httplib::Response& res, std::shared_ptr<const std::string> body, std::size_t from, std::size_t to) {
    // The library calls the provider again and again with the count of bytes sent so far, until
    // done() ends the body. The lambda holds the shared pointer because it still runs after the
    // handler has returned.
    res.set_chunked_content_provider("audio/mpeg", [body, from, to](std::size_t offset, httplib::DataSink& sink) {
        // With from 100000 and to 300000, three calls send 65536 bytes each, the fourth sends the
        // remaining 3392, and the fifth ends the body.
        if (from + offset < to) sink.write(body->data() + from + offset, std::min<std::size_t>(65536, to - from - offset));
        else sink.done();
        return true;
    });
}

std::size_t range_start(const httplib::Request& req) {
    const std::string range = req.get_header_value("Range");
    // For "bytes=100000-" the text after the sign is "100000-", and stoul stops at the dash and
    // gives 100000. A request without the header starts at 0.
    return range.starts_with("bytes=") ? std::stoul(range.substr(6)) : 0;
}

void answer_head(head_answer head, const std::shared_ptr<const std::string>& body, httplib::Response& res) {
    switch (head) {
        case head_answer::sized: return res.set_content(*body, "audio/mpeg");
        // A chunked answer carries no Content-Length, so the client learns that the episode exists
        // but not how long it is.
        case head_answer::unsized: res.status = 200; return send_chunked(res, body, 0, body->size());
        case head_answer::missing: res.status = 404; return res.set_content("not here", "text/plain");
        case head_answer::not_allowed: res.status = 405; return res.set_content("no", "text/plain");
    }
}

void answer_get(get_answer get, const std::shared_ptr<const std::string>& body, const httplib::Request& req,
                httplib::Response& res) {
    const std::size_t from = range_start(req);
    const std::string total = "/" + std::to_string(body->size());
    switch (get) {
        // The status is left unset so that the library can choose it: 200 for a plain request, 206
        // with the right slice for one with a range.
        case get_answer::honest: return res.set_content(*body, "audio/mpeg");
        case get_answer::whole: res.status = 200; return send_chunked(res, body, 0, body->size());
        case get_answer::shifted:
            res.status = 206;
            // The last position in Content-Range is inclusive. A request from 100000 in a body of
            // 300000 is answered with "bytes 100001-299999/300000", so the header admits the shift
            // and the client can notice it before it appends anything.
            res.set_header("Content-Range", "bytes " + std::to_string(from + 1) + "-" +
                                                std::to_string(body->size() - 1) + total);
            return send_chunked(res, body, from + 1, body->size());
        case get_answer::unsatisfiable: res.status = 416; return res.set_header("Content-Range", "bytes */" + total.substr(1));
        case get_answer::missing: res.status = 404; return res.set_content("not here", "text/plain");
        case get_answer::in_pieces: {
            // A request from 100000 gets 100000 to 149999 of 300000 bytes. The client has to ask
            // again from 150000, and four such answers are needed to reach the end. A request from
            // 0 is not cut up: it gets a 200 with the whole body.
            const std::size_t to = std::min(body->size(), from + 50000);
            res.status = from == 0 ? 200 : 206;
            if (from > 0) res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + total);
            return send_chunked(res, body, from, from == 0 ? body->size() : to);
        }
    }
}

class Archive : public quillet::testing::CoreTest {
protected:
    // The folder exists before each test because put() opens files in it without creating it, and
    // because some tests ask whether it is empty after a run that saved nothing.
    void SetUp() override { fs::create_directories(downloads); }

    void serve_episode(const std::string& path, std::string body, head_answer head = head_answer::sized,
                       get_answer get = get_answer::honest) {
        // The handler can be called several times, for the size check, the transfer and a resume,
        // so its copies share one constant body instead of each holding their own.
        auto shared = std::make_shared<const std::string>(std::move(body));
        server.handle(path, [shared, head, get](const httplib::Request& req, httplib::Response& res) {
            // The size check and the transfer reach the same address and are told apart only by
            // method, which lets a test give them answers that disagree.
            if (req.method == "HEAD") answer_head(head, shared, res);
            else answer_get(get, shared, req, res);
        });
    }
    // A body that claims `announced` bytes and sends `sent` of them before the connection ends.
    void serve_cut_short(const std::string& path, const std::string& body, std::size_t sent) {
        auto shared = std::make_shared<const std::string>(body);
        server.handle(path, [shared, sent](const httplib::Request&, httplib::Response& res) {
            // The full size is announced, but the provider returns false once `sent` bytes are
            // out, which breaks the connection. With 400000 announced and 150000 sent, the first
            // call writes 150000 bytes and the next one, at offset 150000, gives up.
            res.set_content_provider(shared->size(), "audio/mpeg",
                                     [shared, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset >= sent) return false;
                                         return sink.write(shared->data() + offset, sent - offset);
                                     });
        });
    }

    archive_episode episode(const std::string& path, const std::string& title) {
        return {server.url(path), path.substr(1), title, std::nullopt};
    }
    // On a worker of the pool, as the window runs it, so the pool's stop reaches it.
    std::shared_ptr<archive_download> start(std::vector<archive_episode> episodes) {
        // The worker's lambda and the caller share ownership, so the download lives until both
        // have let go of it. The limits are handed over here, so a test that changes them must do
        // so before calling start() or run().
        auto download = std::make_shared<archive_download>(
            archive_plan{"http://feeds.test/show", "Show", folder, std::move(episodes)}, limits);
        state.workers.start("archive", [download](std::stop_token stop) { download->run(stop); });
        return download;
    }
    archive_result run(std::vector<archive_episode> episodes) {
        auto download = start(std::move(episodes));
        // The result is read only after the workers are done, so no counter is still changing. The
        // progress is copied because the download itself goes away when this function returns.
        EXPECT_TRUE(wait_for_workers());
        EXPECT_TRUE(download->progress().finished);
        last_progress = download->progress();
        return download->result();
    }
    std::vector<quillet::testing::logged_request> requests_to(const std::string& path) const {
        std::vector<quillet::testing::logged_request> out;
        // The requests keep the order of the server's own list, so a test can take the first or
        // the last one for an address.
        for (const auto& r : server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    std::optional<std::string> file_text(const std::string& name) const {
        // Nothing is returned for a file that does not exist, which keeps it apart from an empty
        // file. The checks for leftover parts depend on that difference.
        if (!fs::exists(downloads / name)) return std::nullopt;
        return read_file(downloads / name);
    }
    std::optional<std::string> partial_text(const std::string& name) const { return file_text(name + ".partial"); }
    void put(const std::string& name, const std::string& content) const {
        std::ofstream(downloads / name, std::ios::binary) << content;
    }

    quillet::testing::LoopbackServer server;
    // downloads is built from folder, and members are initialised in the order they are declared,
    // so folder has to stay first.
    const fs::path folder = home.documents() / "rss data" / "Show";
    const fs::path downloads = folder / "downloads";
    // The stall limit of one second keeps the test with a silent server short. Raising it makes
    // that test wait longer.
    archive_limits limits{{.connect_timeout_s = 5, .stall_timeout_s = 1}, 5};
    archive_progress last_progress;
};

// A body as a failure shows it: by its size and last byte.
std::optional<std::string> shown(const std::optional<std::string>& content) {
    // Short contents and nullopt pass through unchanged; a body of 300000 bytes becomes its size
    // and last byte. The cast to unsigned char keeps a byte above 127 from printing as a negative
    // number.
    if (!content || content->size() < 40) return content;
    return std::to_string(content->size()) + " bytes ending " + std::to_string(static_cast<unsigned char>(content->back()));
}

struct counts {
    int downloaded, already_complete, failed;
    bool operator==(const counts&) const = default;
};
counts counts_of(const archive_result& r) { return {r.downloaded, r.already_complete, r.failed}; }
// GoogleTest finds this function by argument lookup and uses it when a comparison of counts fails,
// so the message reads as words and not as raw bytes.
void PrintTo(const counts& c, std::ostream* os) {
    *os << c.downloaded << " downloaded, " << c.already_complete << " complete, " << c.failed << " failed";
}

TEST_F(Archive, NewEpisodesComeWholeWithNothingButTheRequest) {
    // The sizes are 300000, 2097169 and 10 bytes: a middling body, one that runs 17 bytes past two
    // mebibytes and so ends on an uneven piece, and one far smaller than any buffer.
    const std::string one = quillet::testing::patterned_bytes(300000), two = quillet::testing::patterned_bytes(1048576 * 2 + 17), three = quillet::testing::patterned_bytes(10);
    serve_episode("/one.mp3", one);
    serve_episode("/two.mp3", two);
    serve_episode("/three.mp3", three);
    const auto result = run({episode("/one.mp3", "One"), episode("/two.mp3", "Two"), episode("/three.mp3", "Three")});
    EXPECT_EQ(counts_of(result), (counts{3, 0, 0}));
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(file_text("One.mp3"), one);
    EXPECT_EQ(file_text("Two.mp3"), two);
    EXPECT_EQ(file_text("Three.mp3"), three);
    for (const char* name : {"One.mp3", "Two.mp3", "Three.mp3"}) EXPECT_FALSE(partial_text(name)) << name;
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "GET") << "nothing on disk: no size check";
        EXPECT_EQ(r.header("Range"), "");
        EXPECT_EQ(r.header("Accept-Encoding"), "") << "the bytes as they are stored";
        EXPECT_EQ(r.header("User-Agent"), "");
    }
    // The names stay filed for the feed.
    const auto table = read_info_table(folder);
    // The table maps the episode's address to its file name. A later run finds the same file
    // through it, even when the title has changed.
    EXPECT_EQ(table.value(server.url("/two.mp3"), ""), "Two.mp3");
    // The archive gauge counts the episodes before the one in hand.
    EXPECT_EQ(last_progress.archive_percent, 66);
    EXPECT_EQ(last_progress.file_percent, 100);
    EXPECT_EQ(archive_end_message(result),
              "The download has completed. Episodes downloaded: 3. Already complete: 0. Failed: 0.");
}

TEST_F(Archive, WhatIsOnDiskMeetsWhatTheServerSays) {
    const std::string body = quillet::testing::patterned_bytes(300000);
    const std::string head_part = body.substr(0, 100000);
    // The announced size decides what happens. A file or part of at least 300000 bytes is complete
    // and needs no GET; a shorter one is continued from its length, so 100000 bytes on disk ask
    // for "bytes=100000-". Without a usable size nothing is resumed, and the GET carries no range,
    // which the table writes as "". A file already there is replaced only by a whole new body. An
    // answer that starts at the wrong byte counts as a failure and must not touch the part, while
    // a 416 turns the part into the episode as it stands.
    const struct {
        const char* what;
        std::optional<std::string> file, partial;
        head_answer head;
        get_answer get;
        counts expected;
        std::optional<std::string> file_after, partial_after;
        std::optional<std::string> range;  // of the GET; nothing when no GET was sent
    } cases[] = {
        {"a whole file", body, {}, head_answer::sized, get_answer::honest, {0, 1, 0}, body, {}, {}},
        {"a file longer than announced", body + "xx", {}, head_answer::sized, get_answer::honest, {0, 1, 0},
         body + "xx", {}, {}},
        {"a short file is resumed", head_part, {}, head_answer::sized, get_answer::honest, {1, 0, 0}, body, {},
         "bytes=100000-"},
        {"a partial file is resumed", {}, head_part, head_answer::sized, get_answer::honest, {1, 0, 0}, body, {},
         "bytes=100000-"},
        {"a partial file as long as announced", {}, body, head_answer::sized, get_answer::honest, {0, 1, 0}, body,
         {}, {}},
        {"no size to trust: fetched whole", {}, head_part, head_answer::unsized, get_answer::honest, {1, 0, 0}, body,
         {}, ""},
        {"size check 404: fetched whole", {}, head_part, head_answer::missing, get_answer::honest, {1, 0, 0}, body,
         {}, ""},
        {"size check 405: fetched whole", {}, head_part, head_answer::not_allowed, get_answer::honest, {1, 0, 0},
         body, {}, ""},
        {"an old file replaced once the new one is whole", "old", {}, head_answer::missing, get_answer::whole,
         {1, 0, 0}, body, {}, ""},
        {"a 404 leaves the file alone", "old", {}, head_answer::missing, get_answer::missing, {0, 0, 1}, "old", {},
         ""},
        {"a range from elsewhere leaves the part alone", {}, head_part, head_answer::sized, get_answer::shifted,
         {0, 0, 1}, {}, head_part, "bytes=100000-"},
        {"200 to a range starts again", {}, head_part, head_answer::sized, get_answer::whole, {1, 0, 0}, body, {},
         "bytes=100000-"},
        {"416 counts as complete", {}, head_part, head_answer::sized, get_answer::unsatisfiable, {0, 1, 0},
         head_part, {}, "bytes=100000-"},
        {"ranges in pieces", {}, head_part, head_answer::sized, get_answer::in_pieces, {1, 0, 0}, body, {},
         "bytes=100000-"},
    };
    // Each case gets an address and a title of its own, so files and table entries from earlier
    // cases cannot influence it.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "/ep" + std::to_string(++n) + ".mp3";
        const std::string title = "Episode " + std::to_string(n);
        // Filed by the download that left the files.
        const std::string name = episode_file_name(folder, server.url(path), title);
        // The files are put under the name the table now holds for this address, which is the name
        // the run will look up.
        if (c.file) put(name, *c.file);
        if (c.partial) put(name + ".partial", *c.partial);
        serve_episode(path, body, c.head, c.get);
        const auto result = run({episode(path, title)});
        EXPECT_EQ(counts_of(result), c.expected);
        // The contents are compared inside EXPECT_TRUE so that a failure prints the short form
        // from shown() and not 300000 raw bytes.
        EXPECT_TRUE(file_text(name) == c.file_after) << shown(file_text(name)).value_or("no file");
        EXPECT_TRUE(partial_text(name) == c.partial_after) << shown(partial_text(name)).value_or("no part");
        std::optional<std::string> range;
        // Only the first GET is kept. An episode that comes in pieces sends several, each with a
        // later start, and the first one shows where the resume began. The value stays empty when
        // no GET was sent at all.
        for (const auto& r : requests_to(path))
            if (r.method == "GET" && !range) range = r.header("Range");
        EXPECT_EQ(range, c.range);
    }
}

TEST_F(Archive, ACutBodyStaysAsAPartToResumeNextTime) {
    const std::string body = quillet::testing::patterned_bytes(400000);
    // The connection ends 250000 bytes early. What did arrive has to survive exactly, because the
    // second run trusts the length of the part as its starting point.
    serve_cut_short("/ep.mp3", body, 150000);
    auto result = run({episode("/ep.mp3", "Ep")});
    EXPECT_EQ(counts_of(result), (counts{0, 0, 1}));
    EXPECT_TRUE(result.first_failure.starts_with("Ep: The download failed: ")) << result.first_failure;
    EXPECT_FALSE(file_text("Ep.mp3")) << "a partial episode never has the episode's name";
    EXPECT_EQ(partial_text("Ep.mp3"), body.substr(0, 150000));

    // The same address now offers the whole body with a size and honest ranges, so only bytes
    // 150000 to 399999 are still needed.
    serve_episode("/ep.mp3", body);
    result = run({episode("/ep.mp3", "Ep")});
    EXPECT_EQ(counts_of(result), (counts{1, 0, 0}));
    EXPECT_EQ(file_text("Ep.mp3"), body);
    EXPECT_EQ(requests_to("/ep.mp3").back().header("Range"), "bytes=150000-");
}

TEST_F(Archive, AStalledServerFailsOneEpisodeAndTheRunGoesOn) {
    // This address never delivers its episode, so only the stall limit can end the wait. The
    // second episode shows that the failure stays confined to the first.
    server.stall("/stalled.mp3");
    serve_episode("/next.mp3", "next");
    const auto result = run({episode("/stalled.mp3", "Stalled"), episode("/next.mp3", "Next")});
    EXPECT_EQ(counts_of(result), (counts{1, 0, 1}));
    EXPECT_EQ(file_text("Next.mp3"), "next");
    EXPECT_FALSE(file_text("Stalled.mp3"));
}

TEST_F(Archive, EveryEpisodeFailingIsNoSuccess) {
    // No handler is registered for these addresses, so the server answers 404 to both. The message
    // quotes the first failure only and counts the rest.
    const auto result = run({episode("/a.mp3", "A"), episode("/b.mp3", "B")});
    EXPECT_EQ(counts_of(result), (counts{0, 0, 2}));
    EXPECT_EQ(archive_end_message(result),
              "The download failed. Episodes downloaded: 0. Already complete: 0. Failed: 2. The first "
              "failure: A: The server answered with status 404.");
    EXPECT_TRUE(fs::is_empty(downloads));

    // Nothing downloaded and something failed is a failure, whatever was there before.
    const struct {
        // An abort decides the opening before anything else, so the last case is aborted although
        // it also has a failure. After that, a run has failed when nothing was downloaded and
        // something went wrong: 0 downloaded with 1 failed fails even beside a complete episode,
        // while a single download is enough to call the run completed.
        archive_result result;
        const char* begins;
    } cases[] = {
        {{0, 1, 1, false, false, "B: x"}, "The download failed."},
        {{1, 0, 1, false, false, "B: x"}, "The download has completed."},
        {{0, 2, 0, false, false, ""}, "The download has completed."},
        {{0, 0, 1, true, false, "B: x"}, "The download was aborted."},
    };
    for (const auto& c : cases) EXPECT_TRUE(archive_end_message(c.result).starts_with(c.begins)) << c.begins;
}

// An empty body is no episode, and one without an end stops at the cap: neither
// leaves a file or a part to resume.
TEST_F(Archive, EmptyAndEndlessBodiesFailAndLeaveNoFile) {
    server.serve("/empty.mp3", "", "audio/mpeg");
    server.endless("/endless.mp3");
    // The cap of 4194304 bytes is set before run(), which passes the limits on. Without a cap the
    // endless body would go on arriving, and no stall would ever stop it.
    limits.transfer.max_body_bytes = 4u << 20;
    const auto result = run({episode("/empty.mp3", "Empty"), episode("/endless.mp3", "Endless")});
    EXPECT_EQ(counts_of(result), (counts{0, 0, 2}));
    EXPECT_EQ(archive_end_message(result),
              "The download failed. Episodes downloaded: 0. Already complete: 0. Failed: 2. The first failure: Empty: "
              "The server sent an empty answer instead of the episode.");
    EXPECT_TRUE(fs::is_empty(downloads));
}

// A table entry that would leave the downloads folder is not used: the episode goes
// into the folder under a name of its own.
TEST_F(Archive, ATableEntryOutsideTheFolderIsNotUsed) {
    serve_episode("/a.mp3", "episode");
    // The entry is planted under the episode's own address before the run, so the download meets
    // it when it looks up its file name. The name must then come from the title "A" instead.
    change_info_table(folder, [&](ordered_json& t) { t[server.url("/a.mp3")] = "../../../../escaped.mp3"; });
    const auto result = run({episode("/a.mp3", "A")});
    EXPECT_EQ(counts_of(result), (counts{1, 0, 0}));
    EXPECT_EQ(file_text("A.mp3"), "episode");
    EXPECT_FALSE(fs::exists(folder / "../../../../escaped.mp3"));
    EXPECT_FALSE(fs::exists(folder / "../../../../escaped.mp3.partial"));
}

TEST_F(Archive, EqualTitlesGetFilesOfTheirOwnAndOneAddressOneFile) {
    serve_episode("/a.mp3", "first");
    serve_episode("/b.mp3", "second");
    // The first two share a title but not an address, so the second gets " (2)" in its name. The
    // third repeats the first address under another title: the table leads it to Same.mp3, which
    // is already whole, and it counts as complete.
    const auto result =
        run({episode("/a.mp3", "Same"), episode("/b.mp3", "Same"), episode("/a.mp3", "Same address again")});
    EXPECT_EQ(counts_of(result), (counts{2, 1, 0}));
    EXPECT_EQ(file_text("Same.mp3"), "first");
    EXPECT_EQ(file_text("Same (2).mp3"), "second");
    EXPECT_FALSE(file_text("Same address again.mp3"));
}

TEST_F(Archive, HostileTitlesStayInTheDownloadsFolder) {
    serve_episode("/1.mp3", "1");
    serve_episode("/2.mp3", "2");
    serve_episode("/3.mp3", "3");
    parsed_feed f;
    // entries is optional, and it has to hold a vector before the loop can reach through it.
    f.entries = std::vector<ordered_json>{};
    // One title tries to climb out of the folder, one is only a separator, and one is longer than
    // the 255 bytes that common file systems allow for a name. They go through a parsed feed so
    // that the names are made the way they are for a real one.
    for (const auto& [title, path] : {std::pair<std::string, std::string>{"../x", "/1.mp3"}, {"/", "/2.mp3"},
                                      {std::string(500, 'a'), "/3.mp3"}})
        f.entries->push_back({{"title", title}, {"links", {{{"href", server.url(path)}, {"type", "audio/mpeg"}}}}});
    const auto result = run(archive_offer_of(f).episodes);
    EXPECT_EQ(counts_of(result), (counts{3, 0, 0}));
    std::vector<std::string> in_folder;
    for (const auto& e : fs::directory_iterator(folder)) in_folder.push_back(e.path().filename().string());
    std::sort(in_folder.begin(), in_folder.end());
    // Anything that escaped by one level would show up here beside the two expected entries.
    EXPECT_EQ(in_folder, (std::vector<std::string>{"downloads", "info.table"}));
    // Three entries for three episodes also prove that no title overwrote the file of another.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 3);
}

TEST_F(Archive, AFullDiskStopsTheRunAndKeepsWhatWasFinished) {
    serve_episode("/one.mp3", quillet::testing::patterned_bytes(1000));
    serve_episode("/big.mp3", quillet::testing::patterned_bytes(2 * 1048576));
    serve_episode("/three.mp3", quillet::testing::patterned_bytes(1000));
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write merely returns an error, much as it would on a full disk.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // The limit of 1048576 bytes lets the 1000 byte episodes through and stops the one of 2097152
    // bytes halfway.
    small.rlim_cur = 1048576;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto result =
        run({episode("/one.mp3", "One"), episode("/big.mp3", "Big"), episode("/three.mp3", "Three")});
    // The limit applies to the whole process, so it is lifted before the signal handler is
    // restored and before any check runs. Later tests would otherwise fail on their own files.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    // The episode that could not be written counts as failed, and the third is not counted at all,
    // because the run ended before asking for it.
    EXPECT_EQ(counts_of(result), (counts{1, 0, 1}));
    EXPECT_TRUE(result.write_failed);
    EXPECT_TRUE(archive_end_message(result).starts_with(
        "The download stopped: an episode could not be written to the disk, which may be full."));
    EXPECT_EQ(file_text("One.mp3"), quillet::testing::patterned_bytes(1000));
    EXPECT_FALSE(file_text("Big.mp3"));
    EXPECT_TRUE(requests_to("/three.mp3").empty());
}

// The parameter picks the way to stop: true calls abort() on the download, false asks the whole
// pool to stop.
class ArchiveStops : public Archive, public ::testing::WithParamInterface<bool> {};

// Abort, or closing the program (the pool's stop), during a transfer: the episode in
// hand stays as a part and nothing after it is asked for.
TEST_P(ArchiveStops, ThePartStaysAndNothingMoreIsFetched) {
    const std::string body = quillet::testing::patterned_bytes(100000);
    // The body has to be still arriving when the stop comes, or the run would simply finish and
    // there would be no part to check.
    server.trickle("/slow.mp3", body, 1000, 50);
    serve_episode("/next.mp3", "next");
    auto download = start({episode("/slow.mp3", "Slow"), episode("/next.mp3", "Next")});
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Stopping before the first bytes are on disk would leave nothing to look at, so the test
    // waits for a part that is not empty. The deadline of ten seconds turns a download that never
    // starts into failed checks and not a hang.
    while (!partial_text("Slow.mp3").value_or("").size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    const auto stopped_at = std::chrono::steady_clock::now();
    if (GetParam()) download->abort();
    else state.workers.request_stop();
    EXPECT_TRUE(wait_for_workers());
    // The stop has to cut into the running transfer; it may not wait until the body has ended.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 2s);
    EXPECT_TRUE(download->progress().finished);
    const auto result = download->result();
    EXPECT_TRUE(result.aborted);
    EXPECT_EQ(counts_of(result), (counts{0, 0, 0})) << "the episode in hand is not counted";
    EXPECT_FALSE(file_text("Slow.mp3"));
    const auto partial = partial_text("Slow.mp3");
    ASSERT_TRUE(partial);
    EXPECT_GT(partial->size(), 0u);
    // How much arrived depends on timing, so only the content is fixed: the part must be an exact
    // beginning of the body, since a resume continues from its length.
    EXPECT_EQ(*partial, body.substr(0, partial->size()));
    EXPECT_TRUE(requests_to("/next.mp3").empty());
    EXPECT_TRUE(archive_end_message(result).starts_with("The download was aborted."));
}
INSTANTIATE_TEST_SUITE_P(AbortAndClosing, ArchiveStops, ::testing::Bool());

TEST(ArchiveEndMessage, SaysHowItEnded) {
    archive_result r;
    r.downloaded = 2;
    r.already_complete = 1;
    EXPECT_EQ(archive_end_message(r),
              "The download has completed. Episodes downloaded: 2. Already complete: 1. Failed: 0.");
    // Setting the flag changes only the opening sentence. The counts stay as they were, and with
    // no failure there is no sentence about a first one.
    r.aborted = true;
    EXPECT_EQ(archive_end_message(r),
              "The download was aborted. Episodes downloaded: 2. Already complete: 1. Failed: 0.");
}

}  // namespace
