// The version file, the versions it may name, and the check that asks for it.
#include "core/updater/update_check.h"

#include "core_fixture.h"
#include "maker_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace quillet;
using namespace quillet::testing;
using updater::update_offer;

namespace {

TEST(Versions, OnlyDigitGroupsJoinedByDotsAndNotTooLong) {
    for (const char* good : {"3", "3.9", "3.8.2", "10.0.01", "12345678901234567890.1"}) EXPECT_TRUE(updater::is_version(good)) << good;
    for (const char* bad : {"", ".", "3.", ".3", "3..9", "3.9a", "v3.9", "3.9 ", "-1", "3,9", "../3.9", "3/9",
                            "3.9\n", "\xD9\xA3.9", "1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1"})
        EXPECT_FALSE(updater::is_version(bad)) << bad;
}

TEST(Versions, CompareByNumberGroupByGroup) {
    const struct {
        const char *a, *b;
        int order;
    } cases[] = {
        {"3.9", "3.8.2", 1},  {"3.8.2", "3.8.2", 0},     {"3.8.1", "3.8.2", -1}, {"3.10", "3.9", 1},
        {"3.9", "3.9.0", 0},  {"3.9.0.1", "3.9", 1},     {"03.9", "3.9", 0},     {"4", "3.99.99", 1},
        {"100000000000000000001", "100000000000000000000", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        const int order = updater::compare_versions(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        EXPECT_EQ(updater::is_newer(c.a, c.b), c.order > 0);
    }
    EXPECT_FALSE(updater::is_newer("3.9", "3.8.2-dev")) << "nothing is newer than a version that cannot be read";
}

TEST(VersionFile, ReadsVersionSlashNotes) {
    const struct {
        const char* what;
        int status;
        std::string body;
        std::optional<update_offer> offer;
    } cases[] = {
        {"plain", 200, "3.9/Faster checks.", update_offer{"3.9", "Faster checks."}},
        {"notes keep later slashes", 200, "3.9/See example.org/notes and/or this", update_offer{"3.9", "See example.org/notes and/or this"}},
        {"notes kept as they came", 200, "3.9/\nFirst.\r\nSecond.  ", update_offer{"3.9", "\nFirst.\r\nSecond.  "}},
        {"version trimmed", 200, " 3.9\r\n/Notes", update_offer{"3.9", "Notes"}},
        {"empty notes", 200, "3.9/", update_offer{"3.9", ""}},
        {"any 2xx", 203, "3.9/x", update_offer{"3.9", "x"}},
        {"error status", 404, "3.9/x", std::nullopt},
        {"server error", 500, "3.9/x", std::nullopt},
        {"no slash", 200, "3.9", std::nullopt},
        {"html error page", 200, "<html><head><title>Error</title></head><body>Oops</body></html>", std::nullopt},
        {"invalid utf-8", 200, "3.9/caf\xE9", std::nullopt},
        {"no version", 200, "/notes", std::nullopt},
        {"path characters", 200, "../../3.9/x", std::nullopt},
        {"control characters", 200, "3.9\x01/x", std::nullopt},
        {"blank inside", 200, "3.9 beta/x", std::nullopt},
        {"huge version", 200, std::string(5000, '9') + "/x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(updater::read_version_file(c.status, c.body), c.offer);
    }
}

TEST(MakerSite, AddressesEncodeEveryOutsideText) {
    EXPECT_EQ(updater::version_file_address("https://maker.example/", "Quillet RSS"),
              "https://maker.example/files/update%20files/Quillet%20RSS%20Version.txt");
    const std::string arch(updater::package_architecture());
    EXPECT_EQ(updater::installer_file_name("Quillet RSS", "3.9"), "Quillet RSS v3.9 " + arch + ".deb");
    const std::string installer = updater::installer_address("https://maker.example", "Quillet RSS", "3.9");
    EXPECT_EQ(installer, "https://maker.example/download.php?file=Quillet%20RSS%20v3.9%20" + arch + ".deb");
    EXPECT_EQ(updater::checksum_address(installer), installer + ".sha256");
    EXPECT_EQ(updater::installer_address("https://m.example", "A&B=C", "1"),
              "https://m.example/download.php?file=A%26B%3DC%20v1%20" + arch + ".deb");
    EXPECT_EQ(updater::software_page("https://maker.example"), "https://maker.example/morvanesoftware.php");
    EXPECT_EQ(updater::newsletter_page("https://maker.example"), "https://maker.example/subscribe.php");
}

class VersionCheck : public CoreTest {
protected:
    updater::check_request request(std::string running = "3.8.2") {
        updater::check_request r;
        r.base = maker.base();
        r.running_version = std::move(running);
        r.limits = {1, 1, 2};
        return r;
    }
    std::optional<update_offer> fetch() { return updater::fetch_newer_version(request(), std::stop_token()); }

    MakerServer maker;
};

TEST_F(VersionCheck, OffersOnlyANewerVersionFromAGoodAnswer) {
    const struct {
        const char* what;
        std::string body;
        int status;
        std::string type;
        std::optional<update_offer> offer;
    } cases[] = {
        {"newer", "3.9/Faster checks.", 200, "text/plain", update_offer{"3.9", "Faster checks."}},
        {"equal", "3.8.2/Nothing new.", 200, "text/plain", std::nullopt},
        {"older", "3.8.1/Older.", 200, "text/plain", std::nullopt},
        {"trailing newline", "3.9\n/Notes\n", 200, "text/plain", update_offer{"3.9", "Notes\n"}},
        {"equal with a trailing newline", "3.8.2\n/x", 200, "text/plain", std::nullopt},
        {"notes with /", "3.9/a/b/c", 200, "text/plain", update_offer{"3.9", "a/b/c"}},
        {"html error page", "<html><body>Error 500 / try later</body></html>", 200, "text/html", std::nullopt},
        {"404", "3.9/x", 404, "text/plain", std::nullopt},
        {"invalid utf-8", "3.9/\xFF\xFE", 200, "text/plain", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        maker.version_file(c.body, c.status, c.type);
        EXPECT_EQ(fetch(), c.offer);
    }
    const auto asked = maker.server.requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().target, "/files/update%20files/Quillet%20RSS%20Version.txt");
}

TEST_F(VersionCheck, ASlowOrMissingServerOffersNothingInTime) {
    maker.server.stall("/files/update files/Quillet RSS Version.txt");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    auto nowhere = request();
    nowhere.base = "http://127.0.0.1:" + std::to_string(closed_port());
    EXPECT_EQ(updater::fetch_newer_version(nowhere, std::stop_token()), std::nullopt);
}

// A fake window: records what the check asked of it and answers as told.
struct fake_window {
    updater::update_answer answer = updater::update_answer::skip;
    std::vector<update_offer> asked;
    int pages_opened = 0;
    std::vector<update_offer> downloads;
    bool ask_throws = false;

    updater::update_steps steps() {
        return {[this](const update_offer& offer) {
                    asked.push_back(offer);
                    if (ask_throws) throw std::runtime_error("no dialog");
                    return answer;
                },
                [this] { ++pages_opened; }, [this](const update_offer& offer) { downloads.push_back(offer); }};
    }
};

using phase = updater::update_check::phase;

class CheckStates : public VersionCheck {
protected:
    // Ticks as the window does until the check leaves its first phase.
    phase run(updater::update_check& check, fake_window& window) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (check.tick(window.steps()) == phase::checking && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return check.current();
    }
};

TEST_F(CheckStates, TheAnswerDecidesWhereTheCheckEnds) {
    const struct {
        const char* what;
        std::string body;
        bool portable;
        updater::update_answer answer;
        bool throws;
        phase end;
        std::size_t asked;
        int pages;
        std::size_t downloads;
    } cases[] = {
        {"update now", "3.9/n", false, updater::update_answer::update_now, false, phase::handed_over, 1, 0, 1},
        {"skip", "3.9/n", false, updater::update_answer::skip, false, phase::ended, 1, 0, 0},
        {"portable update now", "3.9/n", true, updater::update_answer::update_now, false, phase::ended, 1, 1, 0},
        {"portable skip", "3.9/n", true, updater::update_answer::skip, false, phase::ended, 1, 0, 0},
        {"same version", "3.8.2/n", false, updater::update_answer::update_now, false, phase::ended, 0, 0, 0},
        {"failed check", "garbage", false, updater::update_answer::update_now, false, phase::ended, 0, 0, 0},
        {"the dialog fails", "3.9/n", false, updater::update_answer::update_now, true, phase::ended, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        maker.version_file(c.body);
        updater::update_check check(request(), c.portable);
        state.workers.start("update check", check.work());
        fake_window window;
        window.answer = c.answer;
        window.ask_throws = c.throws;
        EXPECT_EQ(run(check, window), c.end);
        for (int i = 0; i < 3; ++i) check.tick(window.steps());  // later ticks change nothing
        EXPECT_EQ(check.current(), c.end);
        EXPECT_EQ(window.asked.size(), c.asked);
        EXPECT_EQ(window.pages_opened, c.pages);
        EXPECT_EQ(window.downloads.size(), c.downloads);
        if (c.downloads == 1) {
            EXPECT_EQ(window.downloads[0], (update_offer{"3.9", "n"}));
        }
    }
    EXPECT_EQ(maker.server.requests().size(), std::size(cases)) << "one request per check";
}

TEST_F(CheckStates, WhileTheServerIsSilentTicksChangeNothing) {
    maker.server.stall("/files/update files/Quillet RSS Version.txt");
    auto slow = request();
    slow.limits = {5, 5, 10};
    updater::update_check check(slow, false);
    state.workers.start("update check", check.work());
    fake_window window;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(check.tick(window.steps()), phase::checking);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(window.asked.empty());
    state.workers.request_stop();  // closing the program ends the wait at once
    EXPECT_EQ(run(check, window), phase::ended);
    EXPECT_TRUE(window.asked.empty());
}

}  // namespace
