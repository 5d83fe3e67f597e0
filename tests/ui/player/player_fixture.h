// A main window with one podcast feed whose episodes a loopback server serves, and
// test media made with ffmpeg.
#pragma once

#include "core/store/info_table.h"
#include "loopback_server.h"
#include "test_media.h"
#include "ui/screens/player/download_screen.h"
#include "ui/screens/player/episode_actions.h"
#include "ui/screens/player/player_screen.h"
#include "ui/screens/player/player_session.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui_fixture.h"

#include <filesystem>
#include <string>

namespace quillet::testing {

class PlayerTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        WindowTest::SetUpTestSuite();
        media = std::filesystem::temp_directory_path() / "quillet-player-media";
        media += std::to_string(::getpid());
        std::filesystem::create_directories(media);
        if (!make_tone(tone(), 6)) return;
        std::filesystem::copy_file(tone(), chaptered(), std::filesystem::copy_options::overwrite_existing);
        media_ready = add_chapters(chaptered(), chapters_to(6000)) && make_tone(long_chaptered(), 60) &&
                      add_chapters(long_chaptered(), chapters_to(60000));
    }
    // Opening and Middle of two seconds each, then one without a title to end_ms.
    static std::vector<test_chapter> chapters_to(unsigned end_ms) {
        return {{"a", 0, 2000, "Opening"}, {"b", 2000, 4000, "Middle"}, {"c", 4000, end_ms, std::nullopt}};
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(media, ec);
    }
    static std::filesystem::path tone() { return media / "tone.mp3"; }  // 6 s
    static std::filesystem::path chaptered() { return media / "chapters.mp3"; }
    // A minute: it plays on while a test waits on a slow machine, where six seconds can end.
    static std::filesystem::path long_chaptered() { return media / "long chapters.mp3"; }

    void SetUp() override {
        WindowTest::SetUp();
        if (!media_ready) GTEST_SKIP() << "ffmpeg cannot make test media";
        state.run.version = "player-" + std::to_string(::getpid()) + "-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        auto r = parsed(key, "Show", "podcast", ordered_json{{"title", "Show"}});
        parsed_feed f = *r.feed.whole();
        f.entries = std::vector<ordered_json>{
            entry("Episode One", server.url("/one.mp3")),
            entry("Episode Two", server.url("/two.mp3")),
        };
        r.feed = std::make_shared<const parsed_feed>(f);
        state.feeds.put(r);
        std::filesystem::create_directories(downloads());
        server.serve("/one.mp3", read_file(tone()), "audio/mpeg");
        server.serve("/two.mp3", read_file(chaptered()), "audio/mpeg");
        open();
        frame->pulse().stop();  // no check may start behind the test's back
        frame->player().stream_timeout_ms = 2000;
        frame->player().download_limits = {.connect_timeout_s = 5, .stall_timeout_s = 2};
    }

    static ordered_json entry(const std::string& title, const std::string& url) {
        return {{"title", title},
                {"links", ordered_json::array({{{"href", "https://show.test/page"}, {"rel", "alternate"}},
                                               {{"href", url}, {"type", "audio/mpeg"}, {"rel", "enclosure"}}})}};
    }

    // A further entry of the feed with one enclosure served at `path`.
    ui::episode entry_for(const std::string& path, const std::string& title) {
        std::size_t index = 0;
        state.feeds.update(key, [&](feed_record& r) {
            parsed_feed f = *r.feed.whole();
            index = f.entries->size();
            f.entries->push_back(entry(title, server.url(path)));
            r.feed = std::make_shared<const parsed_feed>(f);
        });
        return {key, index, server.url(path), title};
    }

    std::filesystem::path downloads() { return savepath / "Show" / "downloads"; }
    ui::episode episode(std::size_t index, const std::string& title) {
        return {key, index, server.url(index == 0 ? "/one.mp3" : "/two.mp3"), title};
    }
    // The episode's file downloaded before, under the name its feed's table gives it.
    std::filesystem::path downloaded(std::size_t index, const std::filesystem::path& from) {
        const auto path =
            downloads() / episode_file_name(state.store, key, episode(index, "").url, index == 0 ? "Episode One" : "Episode Two");
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    void run(ui::episode_action action, const ui::episode& target) { ui::run_episode_action(*frame, action, target); }
    // Runs the action and waits for the player screen (downloads and streams take a moment).
    // A downloaded file opens at once: then nothing runs, so the screen is read before its
    // first tick however slowly the machine opened it.
    ui::player_screen* play(ui::episode_action action, const ui::episode& target) {
        run(action, target);
        if (!top<ui::player_screen>()) pump_until([&] { return top<ui::player_screen>() != nullptr; }, 15000);
        return top<ui::player_screen>();
    }
    ui::player_session& session() { return frame->player(); }
    audio::Stream& stream() { return *session().playing()->stream; }
    std::string title() { return frame->GetTitle().utf8_string(); }
    std::string title_for(const std::string& how, const std::string& entry) {
        return "Quillet RSS Version " + state.run.version + how + entry + ".";
    }
    ordered_json info_table() { return read_info_table(savepath / "Show"); }
    // Waits until the screens' timers and workers have nothing left to do.
    void settle() {
        EXPECT_TRUE(wait_for_workers());
        pump_for(150);
    }

    static inline std::filesystem::path media;
    static inline bool media_ready = false;
    const std::string key = "http://feeds.test/show";
    LoopbackServer server;
    dialog_answers boxes;
};

}  // namespace quillet::testing
