// The player's screens under real key presses, the global hot keys pressed on the
// X display, and the clipboard.
#include "player_fixture.h"

#include "core/player/player_controls.h"
#include "platform/gui/desktop.h"
#include "platform/gui/hotkeys.h"
#include "ui/widgets/keyed_list.h"

#include <wx/uiaction.h>


using namespace quillet;
using namespace quillet::testing;
using ui::episode_action;
using ui::player_command;
namespace fs = std::filesystem;

namespace {

class PlayerKeys : public PlayerTest, protected real_keys {};

TEST_F(PlayerKeys, TheKeysOfThePlayerScreen) {
    downloaded(1, chaptered());
    auto* player = play(episode_action::play, episode(1, "Episode Two"));
    ASSERT_NE(player, nullptr);
    focus(&player->play_button());

    press('P', wxMOD_CONTROL);
    EXPECT_TRUE(stream().playing());
    EXPECT_EQ(player->play_button().GetLabel(), "Pause") << "at once, not at the next tick";
    press('P', wxMOD_CONTROL);
    EXPECT_FALSE(stream().playing());
    EXPECT_EQ(player->play_button().GetLabel(), "Play");

    // Once it has played, the null audio output's buffer makes positions read a little early.
    stream().seek_seconds(0);
    press(WXK_RIGHT, wxMOD_CONTROL);
    EXPECT_NEAR(stream().position_seconds(), 5.0, 0.25);
    press(WXK_LEFT, wxMOD_CONTROL);
    EXPECT_NEAR(stream().position_seconds(), 0.0, 0.25);

    press(WXK_UP, wxMOD_CONTROL);
    EXPECT_EQ(player->volume_slider().GetValue(), 60);
    press(WXK_DOWN, wxMOD_CONTROL);
    press(WXK_DOWN, wxMOD_CONTROL);
    EXPECT_EQ(player->volume_slider().GetValue(), 40);

    focus(player->chapter_list());
    press(WXK_DOWN);
    press(WXK_RETURN);
    EXPECT_NEAR(stream().position_seconds(), 2.0, 0.25);

    focus(&player->speed_button());
    press(WXK_SPACE);
    EXPECT_EQ(player->speed_button().GetLabel(), "Speed: Fast.");

    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(info_table()["lpq"][0], "Episode Two.mp3");

    player = play(episode_action::play, episode(1, "Episode Two"));
    ASSERT_NE(player, nullptr);
    focus(&player->play_button());
    press('B', wxMOD_ALT);
    EXPECT_TRUE(main_is_on_top());
}

// Tab goes through the controls in the order they stand on the screen, the chapters first.
TEST_F(PlayerKeys, TabFollowsTheScreensOrder) {
    downloaded(1, chaptered());
    auto* player = play(episode_action::play, episode(1, "Episode Two"));
    ASSERT_NE(player, nullptr);
    const std::vector<wxWindow*> order{player->chapter_list(),    &player->play_button(),  &player->position_slider(),
                                       &player->volume_slider(),  &player->boost_slider(), &player->speed_button(),
                                       &player->elapsed_field()};
    focus(order.front());
    for (std::size_t i = 1; i < order.size(); ++i) {
        press(WXK_TAB);
        EXPECT_EQ(wxWindow::FindFocus(), order[i]) << "Tab " << i;
    }
    focus(&player->play_button());
    press(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(wxWindow::FindFocus(), player->chapter_list()) << "Shift+Tab from the play button";
}

// What a screen reader hears while the focus stays put: the focused play button's new
// label at once, and after Return on a chapter the time the jump went to, also while the
// episode plays (then the stream reads a little early just after a seek). Paused once it
// has played, the next tick still shows the time that was said. The episode is a minute
// long, so it still plays however slowly each listener starts.
TEST_F(PlayerKeys, TheNewLabelAndAChaptersJumpAreHeardWhereTheFocusIs) {
    downloaded(1, long_chaptered());
    auto* player = play(episode_action::play, episode(1, "Episode Two"));
    ASSERT_NE(player, nullptr);
    focus(&player->play_button());
    for (const std::string label : {"Pause", "Play", "Pause"}) {
        const std::string heard =
            accessibility_events_during([&] { press('P', wxMOD_CONTROL); }, std::chrono::seconds(2));
        EXPECT_NE(heard.find("object:property-change:accessible-name|" + label + "|" + label + "\n"), std::string::npos)
            << label << " in:\n" << heard;
    }
    ASSERT_TRUE(stream().playing());

    focus(player->chapter_list());
    press(WXK_DOWN);
    const std::string heard = accessibility_events_during([&] { press(WXK_RETURN); }, std::chrono::seconds(2));
    EXPECT_NE(heard.find("object:property-change:accessible-description|Middle|2 seconds of 1 minutes 0 seconds.\n"),
              std::string::npos)
        << heard;

    // The early reading comes now and then: several rounds.
    const std::vector<std::string> starts{"0 seconds of 1 minutes 0 seconds.", "2 seconds of 1 minutes 0 seconds.",
                                          "4 seconds of 1 minutes 0 seconds."};
    for (int round = 0; round < 3; ++round)
        for (int row = 0; row < 3; ++row) {
            pump_for(200);  // the audio buffer fills again
            player->jump_to_chapter(row);
            EXPECT_EQ(player->elapsed_field().GetValue(), starts[static_cast<std::size_t>(row)]) << "round " << round;
        }

    player->play_pause();
    ASSERT_FALSE(stream().playing());
    for (int row = 0; row < 3; ++row) {
        player->jump_to_chapter(row);
        player->tick();
        EXPECT_EQ(player->elapsed_field().GetValue(), starts[static_cast<std::size_t>(row)]) << "paused";
    }
}

TEST_F(PlayerKeys, EscapeGivesUpADownloadOrAStreamThatHangs) {
    server.stall("/silent.mp3");
    const auto target = entry_for("/silent.mp3", "Silent");
    run(episode_action::download, target);
    auto* screen = top<ui::download_screen>();
    ASSERT_NE(screen, nullptr);
    const fs::path part = screen->download().part_file();
    focus(&screen->count_field());
    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    settle();
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(downloads() / "Silent.mp3"));
    EXPECT_TRUE(boxes.seen.empty()) << "a cancelled download needs no message";

    run(episode_action::stream, target);
    ASSERT_NE(top<ui::busy_screen>(), nullptr);
    focus(top<ui::busy_screen>()->first_focus());
    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    settle();
    EXPECT_EQ(session().playing(), nullptr);
    EXPECT_TRUE(boxes.seen.empty());
}

// Once the server tells the size, the gauge shows it; the focus stays where it was and
// Escape still leaves, deleting the part.
TEST_F(PlayerKeys, ADownloadWithASizeKeepsTheFocusAndLeavesWithEscape) {
    server.trickle("/sized.mp3", patterned_bytes(400000), 2000, 50);
    const auto target = entry_for("/sized.mp3", "Sized");
    run(episode_action::download, target);
    auto* screen = top<ui::download_screen>();
    ASSERT_NE(screen, nullptr);
    const fs::path part = screen->download().part_file();
    focus(screen->first_focus());
    ASSERT_TRUE(pump_until([&] { return top<ui::download_screen>() == screen && screen->gauge().GetValue() > 0; }, 5000));
    pump_for(200);
    EXPECT_TRUE(screen->gauge().HasFocus());
    EXPECT_EQ(screen->gauge().GetName(), "Download Progress.");
    EXPECT_EQ(screen->gauge().GetToolTipText(), "Downloading Sized.mp3") << "what the screen is, read with the gauge";
    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    settle();
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(downloads() / "Sized.mp3"));
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(PlayerKeys, GlobalHotKeysDriveThePlayerFromAnywhere) {
    if (!fs::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    // The five default keys, in the order the settings keep them.
    const player_command commands[] = {player_command::volume_up, player_command::volume_down,
                                       player_command::skip_back, player_command::skip_forward,
                                       player_command::play_pause};
    platform::global_hotkeys keys([&](int id) { ui::run_player_command(*frame, commands[id - 1]); });
    const unsigned csw = platform::mod_control | platform::mod_shift | platform::mod_win;
    ASSERT_TRUE(keys.register_key(1, platform::mod_control | platform::mod_win, platform::vk_up));
    ASSERT_TRUE(keys.register_key(2, csw, platform::vk_down));
    ASSERT_TRUE(keys.register_key(3, csw, platform::vk_left));
    ASSERT_TRUE(keys.register_key(4, csw, platform::vk_right));
    ASSERT_TRUE(keys.register_key(5, csw, 'P'));
    const auto hot = [&](const std::string& combo) {
        EXPECT_TRUE(press_keys_on_display(combo)) << combo;
        pump_for(300);
    };

    hot("ctrl+shift+super+p");
    EXPECT_EQ(session().playing(), nullptr) << "nothing before the first episode";

    downloaded(0, tone());
    auto* player = play(episode_action::play, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    frame->hide_window();
    pump_for(100);
    hot("ctrl+shift+super+Right");
    EXPECT_NEAR(stream().position_seconds(), 5.0, 0.1) << "while the window is hidden";
    hot("ctrl+shift+super+Left");
    EXPECT_NEAR(stream().position_seconds(), 0.0, 0.1);
    hot("ctrl+super+Up");
    EXPECT_EQ(player->volume_slider().GetValue(), 60);
    hot("ctrl+shift+super+Down");
    EXPECT_EQ(player->volume_slider().GetValue(), 50);
    frame->show_again();
    player->go_back();
    pump_for(100);

    hot("ctrl+shift+super+p");
    EXPECT_TRUE(stream().playing()) << "the left episode plays on in the background";
    hot("ctrl+shift+super+p");
    EXPECT_FALSE(stream().playing());
    hot("ctrl+super+Up");
    EXPECT_EQ(session().levels(), (player::volume_levels{60, 0}));
}

TEST_F(PlayerKeys, CopyToClipboardCopiesTheEpisodesAddress) {
    run(episode_action::copy_to_clipboard, episode(1, "Episode Two"));
    EXPECT_EQ(platform::clipboard_text(), server.url("/two.mp3"));
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(info_table()[server.url("/two.mp3")], "Episode Two.mp3") << "the episode gets its file name";
}

}  // namespace
