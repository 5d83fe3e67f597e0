// The podcast directory's client against a stand-in that checks its authentication:
// the requests of each query, the records read from the answers, the look-up, and
// every way an answer can fail.
#include "core_fixture.h"
#include "discovery_services.h"

#include "core/discovery/directory.h"
#include "core/settings/settings.h"
#include "core/settings/settings_file.h"
#include "platform/paths.h"
#include "platform/protect.h"

#include <chrono>
#include <thread>

using namespace quillet;
using namespace quillet::discovery;
using namespace quillet::testing;

namespace {

TEST(DirectoryRequest, CarriesTheAuthenticationHeadersAndTheFormButNeverTheSecret) {
    const directory_credentials credentials{DirectoryServer::kKey, DirectoryServer::kSecret};
    // The time is passed in as a number, so the headers are the same on every run and can be
    // compared with constants.
    const net::request req = directory_request("http://127.0.0.1:1", credentials, term_query("a b&c=d").call,
                                               1700000000, "3.8.2");
    EXPECT_EQ(req.url, "http://127.0.0.1:1/api/1.0/search/byterm");
    EXPECT_EQ(req.method, "POST");
    // The term is percent-encoded: the space becomes %20, & becomes %26 and = becomes %3D. Left as
    // they are, the last two would split "a b&c=d" into a second form field.
    EXPECT_EQ(req.post_form, "q=a%20b%26c%3Dd&similar=1");
    EXPECT_EQ(req.user_agent, "QuilletRSS/3.8.2");
    EXPECT_EQ(req.headers, (std::vector<std::pair<std::string, std::string>>{
                               {"X-Auth-Date", "1700000000"},
                               {"X-Auth-Key", "ABCDEFGHIJKLMNOPQRST"},
                               {"Authorization", "7f4b298a9a6aaa4962bd9c47a1feedb5479acb94"}}));
    EXPECT_EQ(req.total_timeout_s, 5);
    EXPECT_EQ(req.connect_timeout_s, 5);
    EXPECT_FALSE(req.follow_redirects);
    EXPECT_GT(req.max_body_bytes, 0u);
    for (const auto& [name, value] : req.headers) EXPECT_EQ(value.find(DirectoryServer::kSecret), std::string::npos);
    EXPECT_EQ(req.post_form.find(DirectoryServer::kSecret), std::string::npos);
    EXPECT_EQ(req.url.find(DirectoryServer::kSecret), std::string::npos);
}

// A category query is the random query with a cat field added: same path, same language and
// maximum, but its own word.
TEST(DirectoryRequest, QueriesHaveTheirPathsFieldsAndWords) {
    const struct {
        directory_query query;
        std::string path;
        form_fields form;
        std::string word;
    } cases[] = {
        {term_query("news"), "/search/byterm", {{"q", "news"}, {"similar", "1"}}, "news"},
        {trending_query(), "/podcasts/trending", {{"lang", "en"}}, "trending"},
        {random_query(), "/episodes/random", {{"lang", "en"}, {"max", "20"}}, "random"},
        {category_query("9,77"), "/episodes/random", {{"lang", "en"}, {"max", "20"}, {"cat", "9,77"}}, "categories"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.query.call.path, c.path) << c.word;
        EXPECT_EQ(c.query.call.form, c.form) << c.word;
        EXPECT_EQ(c.query.word, c.word);
    }
}

class DirectoryCredentials : public CoreTest {};

TEST_F(DirectoryCredentials, AreOpenedFromTheProtectedSettings) {
    user_settings s;
    // The values are added one at a time, to show that a key without a secret is as useless as
    // neither.
    EXPECT_FALSE(directory_credentials_of(s)) << "none set";
    s.posting_key = platform::protect(" ABCDEFGHIJKLMNOPQRST\n");
    EXPECT_FALSE(directory_credentials_of(s)) << "no secret";
    s.posting_token = platform::protect("secret");
    const auto opened = directory_credentials_of(s);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->key, "ABCDEFGHIJKLMNOPQRST") << "blanks around a pasted key are dropped";
    EXPECT_EQ(opened->secret, "secret");
    // The key stays valid here, so only the token can be the reason for the refusal.
    for (const char* unusable : {"not protected", ""}) {
        s.posting_token = unusable;
        EXPECT_FALSE(directory_credentials_of(s)) << unusable;
    }
    // Blanks at the ends are trimmed, but a line break in the middle would stay and split a header
    // line, so the whole pair is refused.
    s.posting_token = platform::protect("two\nlines");
    EXPECT_FALSE(directory_credentials_of(s)) << "a value no header could carry";
}

// What the read-me tells users to do until the settings screen has the fields: plain
// key and secret as the fifth and sixth items of the settings file.
TEST_F(DirectoryCredentials, PlainValuesInTheSettingsFileAreProtectedAsTheyAreRead) {
    // The fixture has set HOME by now, so documents_dir lies in the temporary home. The file must
    // be there before load_settings runs.
    write_file(platform::documents_dir() / kSettingsFileName,
               R"(["ding.ogg", "none", 7200, "/tmp/rss data", "MYKEY", "MySecret", true])");
    load_settings(state.settings, state.run);
    const user_settings s = state.settings.copy();
    ASSERT_TRUE(s.posting_key && s.posting_token);
    // Protection happens while loading: the settings in memory no longer hold the plain words, and
    // directory_credentials_of has to open them again.
    EXPECT_TRUE(platform::is_protected(*s.posting_key));
    EXPECT_TRUE(platform::is_protected(*s.posting_token));
    const auto opened = directory_credentials_of(s);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->key, "MYKEY");
    EXPECT_EQ(opened->secret, "MySecret");
}

class Directory : public CoreTest {
protected:
    directory_session session() const {
        return {directory.base(), {DirectoryServer::kKey, DirectoryServer::kSecret}, "test"};
    }
    // For tests that need neither a changed session nor a stop token.
    std::optional<std::vector<directory_result>> ask(const directory_query& q) {
        return ask_directory(session(), q);
    }

    DirectoryServer directory;
};

TEST_F(Directory, TermAndTrendingAnswersGiveTheirFeedRecords) {
    // Of the five entries, one has no title and one is not an object; both are passed over without
    // spoiling the answer. The other three keep their order, so index 2 is the entry with id -4.
    // The count of 5 in the answer has no effect.
    directory.answers("/search/byterm", R"({"status":"true","feeds":[
        {"id":75075,"title":"Batman University","url":"https://feeds.example.org/batman","author":"Tony",
         "description":"<p>Hero</p>","ownerName":"x","categories":{"9":"Business"}},
        {"id":"12","title":"No author","url":"https://example.org/2","author":null,"summary":"Short"},
        {"id":3,"url":"https://example.org/untitled"},
        "not a record",
        {"id":-4,"title":"Odd id","author":7}
    ],"count":5})");
    const auto found = ask(term_query("batman"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 3u) << "records without a title are left out";
    const auto& first = (*found)[0];
    EXPECT_EQ(first.title, "Batman University");
    EXPECT_EQ(first.author, "Tony");
    EXPECT_EQ(first.url, "https://feeds.example.org/batman");
    EXPECT_EQ(first.description, "<p>Hero</p>");
    EXPECT_EQ(first.id, 75075);
    EXPECT_EQ(result_row(first), "Batman University by Tony");
    // An id sent as the text "12" is read as a number.
    EXPECT_EQ((*found)[1].id, 12);
    EXPECT_EQ((*found)[1].summary, "Short");
    EXPECT_EQ(result_row((*found)[1]), "No author") << "a null author shows the title alone";
    // A negative id is dropped while its record stays, so callers must be ready for a record
    // without an id.
    EXPECT_EQ((*found)[2].id, std::nullopt);
    EXPECT_EQ(result_row((*found)[2]), "Odd id") << "an author that is not text shows the title alone";
    ASSERT_EQ(directory.calls().size(), 1u);
    EXPECT_EQ(directory.calls()[0].path, "/search/byterm");
    EXPECT_EQ(directory.calls()[0].fields, (form{{"q", "batman"}, {"similar", "1"}}));

    directory.answers("/podcasts/trending", R"({"feeds":[{"title":"Hot","url":"https://example.org/hot"}]})");
    const auto trending = ask(trending_query());
    ASSERT_TRUE(trending);
    ASSERT_EQ(trending->size(), 1u);
    EXPECT_EQ(result_row(trending->front()), "Hot");
    EXPECT_EQ(directory.calls().back().fields, (form{{"lang", "en"}}));
    EXPECT_EQ(directory.refused(), 0);
}

// Title and id come from feedTitle and feedId, not from the episode's own title and id: the first
// record is "Show A" with 10, not "Ep 1" with 1. As with search results, an id may be a number or
// digits in a text.
TEST_F(Directory, RandomAndCategoryAnswersGiveOneRecordPerEpisode) {
    directory.answers("/episodes/random", R"({"episodes":[
        {"id":1,"title":"Ep 1","feedTitle":"Show A","feedId":10,"feedUrl":"ignored"},
        {"id":2,"title":"Ep 2","feedTitle":"Show B","feedId":"20"},
        {"id":3,"title":"Ep 3","feedTitle":"Show A","feedId":10}
    ]})");
    const auto found = ask(random_query());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 3u) << "two episodes of one podcast give two records";
    EXPECT_EQ((*found)[0].title, "Show A");
    EXPECT_EQ((*found)[0].id, 10);
    EXPECT_EQ((*found)[0].url, std::nullopt) << "known only after a look-up";
    EXPECT_EQ((*found)[1].id, 20);
    EXPECT_EQ((*found)[2].title, "Show A");

    // Uses the same path as the random query, so the answer set above serves here too.
    ASSERT_TRUE(ask(category_query("9,77")));
    EXPECT_EQ(directory.calls().back().fields, (form{{"lang", "en"}, {"max", "20"}, {"cat", "9,77"}}));

    // An episode that does not say which podcast it belongs to spoils the answer.
    for (const char* bad : {R"({"feedTitle":"Show"})", R"({"feedId":5})", R"({"feedTitle":null,"feedId":5})",
                            R"({"feedTitle":"Show","feedId":"five"})", R"("episode")"}) {
        // A good episode stands before each bad one, so the failure can only come from the second.
        // This is stricter than with feeds, where a bad entry is merely left out.
        directory.answers("/episodes/random", std::string(R"({"episodes":[{"feedTitle":"Fine","feedId":1},)") + bad + "]}");
        EXPECT_FALSE(ask(random_query())) << bad;
    }
}

TEST_F(Directory, LookUpByNumberGivesTheWholeFeedRecord) {
    directory.answers("/podcasts/byfeedid",
                      R"({"status":"true","feed":{"id":10,"title":"Show A","url":"https://example.org/a.xml",
                          "description":"About A"}})");
    // Supplies the address that random and category records lack: the number goes out as the form
    // field id, and the answer has a single feed object in place of a list.
    const auto found = look_up_podcast(session(), 10);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->url, "https://example.org/a.xml");
    EXPECT_EQ(found->description, "About A");
    EXPECT_EQ(directory.calls().back().path, "/podcasts/byfeedid");
    EXPECT_EQ(directory.calls().back().fields, (form{{"id", "10"}}));

    // A record without a usable address counts as a failure here, even if it has a title, whereas
    // a search result may lack one.
    for (const char* bad : {R"({"feed":{"title":"No address"}})", R"({"feed":[]})", R"({"status":"false"})",
                            R"({"feed":{"url":null}})"}) {
        directory.answers("/podcasts/byfeedid", bad);
        EXPECT_FALSE(look_up_podcast(session(), 10)) << bad;
    }
}

TEST_F(Directory, FailedExchangesGiveNothing) {
    // Brackets 100000 deep in otherwise valid JSON. A reader that calls itself for each level
    // could run out of stack, so such an answer has to be refused for its depth.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    // The first two bodies are valid and hold a titled feed, so only the status can make them
    // fail. The others arrive with status 200 and fail by their content.
    const struct {
        const char* what;
        std::string body;
        int status;
    } cases[] = {
        {"error status", R"({"feeds":[{"title":"A"}]})", 500},
        {"not found", R"({"feeds":[{"title":"A"}]})", 404},
        {"invalid JSON", R"({"feeds":[{"title":"A"})", 200},
        {"not an object", R"([{"title":"A"}])", 200},
        {"no list", R"({"status":"true"})", 200},
        {"list of another kind", R"({"feeds":{"title":"A"}})", 200},
        {"null list", R"({"feeds":null})", 200},
        {"deeply nested", R"({"feeds":[{"title":"A","x":)" + nested + "}]}", 200},
        {"empty body", "", 200},
    };
    for (const auto& c : cases) {
        directory.answers("/search/byterm", c.body, c.status);
        EXPECT_FALSE(ask(term_query("abc"))) << c.what;
    }

    // The wrong key or secret: the directory refuses, and so does the client.
    auto wrong = session();
    wrong.credentials.secret = "guess";
    directory.answers("/search/byterm", R"({"feeds":[]})");
    EXPECT_FALSE(ask_directory(wrong, term_query("abc")));
    EXPECT_EQ(directory.refused(), 1);

    auto nobody = session();
    nobody.base = "http://127.0.0.1:" + std::to_string(closed_port());
    EXPECT_FALSE(ask_directory(nobody, term_query("abc"))) << "no connection";
}

// Size alone is no reason to refuse or shorten an answer: first many records, then a single very
// long one.
TEST_F(Directory, AnswersAreReadSafelyWhateverTheirSize) {
    std::string many = R"({"feeds":[)";
    // The comma goes before each record but the first, and the numbers end at 9999, which the last
    // row must show.
    for (int i = 0; i < 10000; ++i)
        many += (i ? "," : "") + std::string(R"({"title":"Show )") + std::to_string(i) + R"(","author":"A"})";
    many += "]}";
    directory.answers("/search/byterm", many);
    const auto found = ask(term_query("abc"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 10000u);
    EXPECT_EQ(result_row(found->back()), "Show 9999 by A");

    // 1 << 20 is 1048576 characters. The record keeps them all, while result_row cuts the text to
    // be shown to 500 bytes at most.
    const std::string huge(1 << 20, 'x');
    directory.answers("/search/byterm", R"({"feeds":[{"title":")" + huge + R"(","author":"A"}]})");
    const auto one = ask(term_query("abc"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->front().title.size(), huge.size()) << "kept whole";
    EXPECT_LE(result_row(one->front()).size(), 500u) << "but the row is cut";
}

TEST_F(Directory, ACompressedAnswerThatWouldFillTheMemoryIsRefused) {
    LoopbackServer bomb;
    // The padding is 32 MiB of spaces, which shrinks to very little under gzip. The JSON is valid
    // and has a titled feed, so the refusal has to come from the size after unpacking.
    bomb.serve_gzip("/api/1.0/search/byterm", R"({"feeds":[{"title":"A"}],"pad":")" + std::string(32u << 20, ' ') + "\"}",
                    "application/json");
    auto to_bomb = session();
    // This plain server stands in for the directory, so its path above is written out with
    // /api/1.0, which answers() on DirectoryServer does without.
    to_bomb.base = bomb.url("");
    EXPECT_FALSE(ask_directory(to_bomb, term_query("abc")));
}

TEST_F(Directory, AStalledDirectoryIsGivenUpWithinItsTimeLimit) {
    directory.server.stall("/api/1.0/podcasts/trending");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ask(trending_query()));
    // The request's own limit is 5 seconds; 8 leaves room for a slow machine and still catches a
    // client that waits on.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

TEST_F(Directory, AStopRequestEndsAWaitingRequestAtOnce) {
    directory.server.stall("/api/1.0/podcasts/trending");
    std::stop_source stop;
    // Waits until the server has seen the request before asking for the stop, so the stop meets a
    // request that is already waiting for its answer and not one still to be sent.
    std::thread stopper([&] {
        while (directory.server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ask_directory(session(), trending_query(), stop.get_token()));
    // Needed before the test ends: destroying a thread that is still joinable ends the program,
    // and the thread uses stop by reference.
    stopper.join();
    // Below the 5-second limit of the request, so running into the time limit cannot pass for a
    // stop.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

}  // namespace
