// Episode actions, the player screen, leaving it and the resume points it files.
#include "player_fixture.h"

#include "core/player/player_controls.h"
#include "core/player/resume_points.h"
#include "ui/widgets/keyed_list.h"

#include <httplib.h>
#include <wx/stattext.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace quillet;
using namespace quillet::testing;
using ui::episode_action;
using ui::player_command;
namespace fs = std::filesystem;

namespace {

using Player = PlayerTest;

// Turns the list's row texts into one vector, in row order, so a test can compare the whole list
// at once and a missing or extra row fails as clearly as a wrong one.
std::vector<std::string> rows(ui::keyed_list& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.row_count(); ++i) out.push_back(list.row_text(i).utf8_string());
    return out;
}

// Each slider shows its name in a label before it, and the whole screen (chapters,
// sliders, Back.) lies inside the window, also at 1024 x 768.
TEST_F(Player, TheSlidersAreLabelledAndEveryControlFitsTheWindow) {
    downloaded(1, chaptered());
    auto* player = play(episode_action::play, episode(1, "Episode Two"));
    ASSERT_NE(player, nullptr);
    // A slider's label has no link to it that could be asked for, so the test relies on the label
    // being created immediately before its slider on the same panel. A control created between the
    // two breaks this test.
    const wxWindowList& controls = player->panel()->GetChildren();  // in creation order
    for (wxSlider* slider : {&player->position_slider(), &player->volume_slider(), &player->boost_slider()}) {
        const int at = controls.IndexOf(slider);
        // IndexOf gives -1 for a window that is not in the list, and 0 would leave nothing before
        // it. Both have to stop here, because at - 1 is cast to an unsigned index below.
        ASSERT_GT(at, 0);
        const auto* label = dynamic_cast<const wxStaticText*>(controls.Item(static_cast<std::size_t>(at - 1))->GetData());
        ASSERT_TRUE(label) << slider->GetName();
        EXPECT_EQ(label->GetLabel(), slider->GetName());
        EXPECT_TRUE(label->IsShown());
    }
    EXPECT_EQ(controls_beyond_window(), std::vector<std::string>{});
    frame->SetSize(1024, 768);
    // Lets the size event and the layout that follows it run before the controls are measured
    // again.
    pump_for(150);
    EXPECT_EQ(controls_beyond_window(), std::vector<std::string>{}) << "at 1024 x 768";
}

TEST_F(Player, PlayOpensTheDownloadedFileWithItsChapters) {
    downloaded(1, chaptered());
    auto* player = play(episode_action::play, episode(1, "Episode Two"));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(title(), title_for(" by Morvane playing ", "Episode Two"));
    ASSERT_NE(player->chapter_list(), nullptr);
    // The fixture gives the third chapter no title, so its row falls back to its number counted
    // from one: row 2 reads "Chapter 3".
    EXPECT_EQ(rows(*player->chapter_list()), (std::vector<std::string>{"Opening", "Middle", "Chapter 3"}));
    EXPECT_EQ(player->chapter_list()->current_row(), 0);
    EXPECT_EQ(player->first_focus(), &player->play_button());
    // The opening label ends in a full stop and the first tick replaces it with "Play", as checked
    // further down. It can be read here only because play() runs no events when a downloaded file
    // opens at once.
    EXPECT_EQ(player->play_button().GetLabel(), "Play.");
    EXPECT_EQ(player->speed_button().GetLabel(), "Speed: Normal.");
    EXPECT_FALSE(stream().playing()) << "autoplay is off";
    EXPECT_TRUE(server.requests().empty()) << "a downloaded file is not fetched again";

    // The settings' default level of 100 is halved by the first player screen.
    EXPECT_EQ(player->volume_slider().GetValue(), 50);
    EXPECT_EQ(player->boost_slider().GetValue(), 0);
    // The setting changes its scale here. It holds 100 until the first player screen and a
    // fraction of one afterwards, so 0.5 stands for the slider's 50.
    EXPECT_EQ(state.settings.get(&user_settings::player_volume), 0.5);
    EXPECT_NEAR(stream().volume(), 0.5, 0.01);

    // Calling tick() directly brings the elapsed field and the label up to date without waiting
    // for the screen's timer.
    player->tick();
    EXPECT_EQ(player->elapsed_field().GetValue(), "0 seconds of 6 seconds.");
    EXPECT_EQ(player->play_button().GetLabel(), "Play");

    // Rows count from zero: row 1 is "Middle", which the fixture starts at 2000 ms, hence 2.0
    // seconds.
    player->jump_to_chapter(1);
    EXPECT_NEAR(stream().position_seconds(), 2.0, 0.1);
    player->jump_to_chapter(7);  // no such row: nothing
    EXPECT_NEAR(stream().position_seconds(), 2.0, 0.1);

    // The speeds go round in five steps. From Normal the fourth press lands on Slow and the fifth
    // is back at Normal, so adding or removing a speed changes the count here.
    for (int press = 0; press < 4; ++press) player->change_speed();
    EXPECT_EQ(player->speed_button().GetLabel(), "Speed: Slow.");
    player->change_speed();
    EXPECT_EQ(player->speed_button().GetLabel(), "Speed: Normal.");
}

TEST_F(Player, AutoplayStartsAndTheTickFollowsTheStream) {
    // Has to be set before the episode is opened, since the checks below expect the stream to play
    // from the opening on.
    state.settings.update([](user_settings& s) { s.autoplay = true; });
    downloaded(0, tone());
    auto* player = play(episode_action::download, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(stream().playing());
    EXPECT_EQ(player->play_button().GetLabel(), "Pause") << "from the opening on, before any tick";
    EXPECT_EQ(player->elapsed_field().GetValue(), "0 seconds of 6 seconds.");

    stream().seek_seconds(3);
    player->tick();
    // The slider counts in percent of the length: 3 of 6 seconds is 50.
    EXPECT_EQ(player->position_slider().GetValue(), 50);
    // Pausing holds the stream near 3 seconds, so the skip below starts from a known place, and
    // the end it reaches is the skip's doing and not that of playing on.
    player->play_pause();
    player->tick();
    EXPECT_EQ(player->play_button().GetLabel(), "Play");

    // From about 3 seconds a skip of 5 would reach 8, past the length of 6, so it stops at 6.0 and
    // the slider shows 100.
    player->skip(5);  // within the last five seconds: to the end
    EXPECT_EQ(player->position_slider().GetValue(), 100);
    EXPECT_NEAR(stream().position_seconds(), 6.0, 0.1);
    player->tick();
    EXPECT_EQ(player->play_button().GetLabel(), "Replay");
    player->play_pause();
    // The stream stood at 6.0, so a reading below 1.0 can only come from a jump back to the start.
    // The wait allows for the seek not showing at once.
    EXPECT_TRUE(pump_until([&] { return stream().position_seconds() < 1.0; }, 3000)) << "Replay starts again";

    stream().seek_seconds(2);
    // From about 2 seconds a skip back of 5 would be negative and stops at 0. The command goes
    // through the session, and the slider of the open screen has to follow it without a tick.
    session().command(player_command::skip_back);
    EXPECT_EQ(player->position_slider().GetValue(), 0);
    EXPECT_NEAR(stream().position_seconds(), 0.0, 0.1);

    // Played to its natural end: the whole length, and Replay.
    stream().seek_seconds(5.5);
    // The stream still plays since Replay, so the half second left runs out by itself. Had it been
    // paused, this wait would end at once and prove nothing about a natural end.
    ASSERT_TRUE(pump_until([&] { return !stream().playing(); }, 5000));
    player->tick();
    EXPECT_EQ(player->elapsed_field().GetValue(), "6 seconds of 6 seconds.");
    EXPECT_EQ(player->position_slider().GetValue(), 100);
    EXPECT_EQ(player->play_button().GetLabel(), "Replay");
}

TEST_F(Player, VolumeKeysStepTheLevelsAndSlidersInTenths) {
    downloaded(0, tone());
    auto* player = play(episode_action::play, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    // The first player screen starts at 50, so five steps of 10 fill the volume to 100 with no
    // boost. The three steps after that go into the boost, 10 each.
    for (int press = 0; press < 5; ++press) session().command(player_command::volume_up);
    EXPECT_EQ(session().levels(), (player::volume_levels{100, 0}));
    for (int press = 0; press < 3; ++press) session().command(player_command::volume_up);
    EXPECT_EQ(session().levels(), (player::volume_levels{100, 30}));
    EXPECT_EQ(player->volume_slider().GetValue(), 100);
    EXPECT_EQ(player->boost_slider().GetValue(), 30);
    // The stream's level is the sum of both as a fraction: 100 plus 30 percent is 1.3.
    EXPECT_NEAR(stream().volume(), 1.3, 0.01);
    // Volume down uses up the boost first: three presses take it from 30 to 0, and the fourth
    // takes the volume from 100 to 90.
    for (int press = 0; press < 4; ++press) session().command(player_command::volume_down);
    EXPECT_EQ(session().levels(), (player::volume_levels{90, 0})) << "the boost never goes below zero";
    EXPECT_EQ(state.settings.get(&user_settings::boosted_volume), 0.0);
    EXPECT_DOUBLE_EQ(state.settings.get(&user_settings::player_volume), 0.9);
    EXPECT_NEAR(stream().volume(), 0.9, 0.01);
}

TEST_F(Player, LeavingRecordsTheShareAndTheResumePointAndPlayResumesThere) {
    const fs::path file = downloaded(0, tone());
    auto* player = play(episode_action::play, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    stream().seek_seconds(3);
    player->go_back();
    // Read before any event runs, so go_back() itself must have stopped the timer.
    EXPECT_FALSE(player->ticking());
    pump_for(50);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(title(), ui::frame_title(state.run.version, false).utf8_string());

    const auto played = state.feeds.get(key)->played_files;
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].source, "Episode One.mp3");
    EXPECT_NEAR(played[0].percent, 50, 2);
    // Leaving the screen does not end the session's stream, so its position can still be read.
    // With autoplay off it stands still, and so the byte position can be compared exactly with the
    // one that was filed.
    const long long left_at = stream().position_bytes();
    EXPECT_NEAR(audio::bytes_to_seconds(left_at), 3.0, 0.1);
    // The resume point under "lpq" is a pair: the file's name, then the full path with the
    // position in bytes.
    EXPECT_EQ(info_table()["lpq"], (ordered_json::array({"Episode One.mp3", ordered_json::array({file.string(), left_at})})));
    EXPECT_TRUE(fs::exists(state.run.settings_file)) << "leaving saves the settings";

    // The resume point brings the file back where it stopped.
    player = play(episode_action::play, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    // A resumed file is titled "streaming from", although it is a local file, while one opened
    // without a resume point is titled "playing". The titles are compared in full, so the
    // difference matters.
    EXPECT_EQ(title(), title_for(" by Morvane streaming from ", "Episode One"));
    EXPECT_NEAR(stream().position_seconds(), 3.0, 0.2);
    EXPECT_NEAR(player->position_slider().GetValue(), 50, 1);
    stream().seek_seconds(4.5);
    player->go_back();
    EXPECT_EQ(state.feeds.get(key)->played_files.size(), 2u) << "each leave adds an entry";

    // Left twice in the run: it comes back where it was left last.
    ASSERT_NE(play(episode_action::play, episode(0, "Episode One")), nullptr);
    // Two points have been filed for this file by now, 3.0 and 4.5 seconds. Resuming at 4.5 shows
    // that the later one counts.
    EXPECT_NEAR(stream().position_seconds(), 4.5, 0.2);
}

TEST_F(Player, CommandsWaitForAnEpisodeAndAfterLeavingOnlyPlayAndVolumeAct) {
    for (auto c : {player_command::play_pause, player_command::volume_up, player_command::skip_forward})
        ui::run_player_command(*frame, c);
    // 100 is the untouched default on its old scale. A volume command that acted, or a player
    // screen that opened, would have changed it.
    EXPECT_EQ(state.settings.get(&user_settings::player_volume), 100) << "nothing happens before an episode";

    downloaded(0, tone());
    auto* player = play(episode_action::play, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    player->go_back();
    pump_for(50);

    ui::run_player_command(*frame, player_command::play_pause);
    EXPECT_TRUE(stream().playing()) << "the episode goes on in the background";
    ui::run_player_command(*frame, player_command::play_pause);
    EXPECT_FALSE(stream().playing());

    const double before = stream().volume();
    ui::run_player_command(*frame, player_command::volume_up);
    // The command steps the stored level from 0.5 to 0.6 even though no player screen is open to
    // show it.
    EXPECT_DOUBLE_EQ(state.settings.get(&user_settings::player_volume), 0.6);
    EXPECT_NEAR(stream().volume(), before, 0.001) << "the stream keeps its level until the next screen";

    const double at = stream().position_seconds();
    // Without a player screen a skip does nothing. The stream was paused just before, so even a
    // small change in position would come from the command.
    ui::run_player_command(*frame, player_command::skip_forward);
    EXPECT_NEAR(stream().position_seconds(), at, 0.01);

    player = play(episode_action::play, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    // The new screen takes up the stored 0.6 as 60. The halving of the default is not repeated.
    EXPECT_EQ(player->volume_slider().GetValue(), 60);
}

TEST_F(Player, DownloadShowsItsProgressThenPlays) {
    const std::string body = read_file(tone());
    // The body is captured by value because the handler runs on the server's side, and the server,
    // a fixture member, outlives this local.
    server.handle("/slow.mp3", [body](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body.size(), "audio/mpeg",
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // The first piece goes out at once and each later one after
                                     // 50 ms, so the download lasts long enough for its screen to
                                     // be seen with a partly filled gauge.
                                     if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                     return sink.write(body.data() + offset, std::min<std::size_t>(4096, body.size() - offset));
                                 });
    });
    const auto target = entry_for("/slow.mp3", "Slow");
    run(episode_action::download, target);
    ASSERT_TRUE(pump_until([&] {
        auto* s = top<ui::download_screen>();
        // A screen that has already gone ends the wait as well, so a download that finished too
        // early fails at the check below and not after a full time-out.
        return !s || s->gauge().GetValue() > 0;
    }, 5000));
    auto* screen = top<ui::download_screen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->gauge().IsShown());
    EXPECT_EQ(screen->first_focus(), &screen->gauge());
    // The size is known here, so the gauge shows the progress and the byte count stays hidden. The
    // next test covers the opposite case.
    EXPECT_FALSE(screen->count_field().IsShown());
    EXPECT_EQ(screen->gauge().GetName(), "Download Progress.");
    EXPECT_EQ(screen->count_field().GetName(), "Downloading Slow.mp3");

    ASSERT_TRUE(pump_until([&] { return top<ui::player_screen>() != nullptr; }, 15000));
    EXPECT_EQ(read_file(downloads() / "Slow.mp3"), body);
    EXPECT_FALSE(fs::exists(downloads() / "Slow.mp3.part"));
    // The capital "By" belongs to the title after a fresh download, while a file that was already
    // there gives "by". Streams differ in the same way between a first opening and a resume.
    EXPECT_EQ(title(), title_for(" By Morvane playing ", "Slow"));
    EXPECT_EQ(info_table()[server.url("/slow.mp3")], "Slow.mp3");
}

TEST_F(Player, ADownloadWithoutALengthCountsItsBytes) {
    const std::string body = read_file(tone());
    server.handle("/chunked.mp3", [body](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("audio/mpeg", [body](std::size_t offset, httplib::DataSink& sink) {
            // The provider is called three times: 4096 bytes at once, the rest after 300 ms, then
            // the end of the body. The pause keeps "4096 bytes downloaded" on the screen long
            // enough to be seen. The body has to be longer than 4096 bytes for this to work.
            if (offset == 0) sink.write(body.data(), 4096);
            else if (offset < body.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                sink.write(body.data() + offset, body.size() - offset);
            } else sink.done();
            return true;
        });
    });
    const auto target = entry_for("/chunked.mp3", "Chunked");
    run(episode_action::download, target);
    ASSERT_TRUE(pump_until([&] {
        auto* s = top<ui::download_screen>();
        return !s || s->count_field().GetValue() == "4096 bytes downloaded";
    }, 5000));
    auto* screen = top<ui::download_screen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->count_field().IsShown());
    EXPECT_EQ(screen->first_focus(), &screen->gauge()) << "the gauge has the focus whether a size comes or not";
    ASSERT_TRUE(pump_until([&] { return top<ui::player_screen>() != nullptr; }, 15000));
}

TEST_F(Player, FailedDownloadsSayWhyAndKeepAGoodFile) {
    server.serve("/gone.mp3", "nothing", "text/plain", 404);
    const auto target = entry_for("/gone.mp3", "Gone");
    const fs::path file = downloads() / "Gone.mp3";
    run(episode_action::download, target);
    ASSERT_TRUE(pump_until([&] { return !boxes.seen.empty(); }, 10000));
    EXPECT_EQ(boxes.seen.back(), (dialog_answers::shown{"Error!", "The server answered with status 404."}));
    EXPECT_TRUE(main_is_on_top());
    EXPECT_FALSE(fs::exists(file));

    // Redownload of a good file that then fails keeps the good one.
    fs::copy_file(tone(), file);
    run(episode_action::redownload, target);
    ASSERT_TRUE(pump_until([&] { return boxes.seen.size() == 2; }, 10000));
    EXPECT_EQ(read_file(file), read_file(tone()));
    EXPECT_FALSE(fs::exists(downloads() / "Gone.mp3.part"));

    // A folder that cannot be made.
    fs::remove_all(savepath / "Show");
    // The feed's own folder is gone too, so the downloads folder inside it cannot be made. The box
    // is read without pumping events, because this failure is told before run() returns.
    run(episode_action::download, target);
    EXPECT_EQ(boxes.seen.back().caption, "Error!");
    EXPECT_EQ(boxes.seen.back().message, "The path " + (savepath / "Show").string() +
                                             "/downloads could not be created. The link could not be downloaded.");
}

// A table entry that names a file outside the downloads folder is not used: Download
// fetches the episode into the folder under its own name instead of playing that file.
TEST_F(Player, ATableEntryOutsideTheDownloadsFolderIsNotUsed) {
    const std::string address = server.url("/one.mp3");
    change_info_table(savepath / "Show", [&](ordered_json& t) { t[address] = "../outside.mp3"; });
    // The named file really exists, reached from the downloads folder through "..", so it is
    // turned down for its place and not because it is missing. Its bytes equal the episode's, so
    // the proof is the file that appears inside the folder.
    fs::copy_file(tone(), savepath / "Show" / "outside.mp3");
    ASSERT_NE(play(episode_action::download, episode(0, "Episode One")), nullptr);
    EXPECT_EQ(read_file(downloads() / "Episode One.mp3"), read_file(tone()));
    // The download also replaces the unusable table entry with the episode's own name.
    EXPECT_EQ(info_table()[address], "Episode One.mp3");
}

TEST_F(Player, StreamsPlayAndResumeByTheirAddress) {
    const std::string address = server.url("/one.mp3");
    auto* player = play(episode_action::stream, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(title(), title_for(" By Morvane streaming from ", "Episode One"));
    // The stream is entered at position 0 as soon as it opens. Leaving later updates this same
    // entry.
    EXPECT_EQ(state.settings.get(&user_settings::stream_positions),
              (std::vector<stream_position>{{address, address, 0}}));
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.header("Pragma"), "no-cache") << "the browser-like headers go with the stream";

    stream().seek_seconds(4);
    const long long at = stream().position_bytes();
    player->go_back();
    pump_for(50);
    // For a stream the address stands in both places where a downloaded episode has its file name
    // and its path.
    EXPECT_EQ(info_table()["lpq"], (ordered_json::array({address, ordered_json::array({address, at})})));
    EXPECT_EQ(state.settings.get(&user_settings::stream_positions)[0].position, at);
    const auto stored = ordered_json::parse(read_file(state.run.settings_file));
    // The settings file is an array, with the stream positions at index 18. There each entry nests
    // address and position in a pair, while in memory the three values lie side by side. Shifting
    // the order of the settings breaks this check.
    EXPECT_EQ(stored[18][0], (ordered_json::array({address, ordered_json::array({address, at})})));

    player = play(episode_action::stream, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(title(), title_for(" by Morvane streaming from ", "Episode One"));
    EXPECT_NEAR(stream().position_seconds(), 4.0, 0.2);
    EXPECT_EQ(state.settings.get(&user_settings::stream_positions).size(), 1u) << "no second entry";
}

// What the server does with the stream: cut it off a third of the way, send it whole,
// or refuse it.
enum class serving { cut, whole, refused };

// A stream served so that the server can cut it off, opened and played until the cut is told.
class CutStream : public Player {
protected:
    // Opens the stream with autoplay on and returns once the first box about the break has been
    // shown. It returns null if no player screen came up. The waiting uses EXPECT because a fatal
    // assertion needs a function that returns void.
    ui::player_screen* play_until_cut() {
        state.settings.update([](user_settings& s) { s.autoplay = true; });
        server.handle("/cut.mp3", [body = read_file(tone()), mode = mode](const httplib::Request&, httplib::Response& res) {
            if (*mode == serving::refused) {
                res.status = 404;
                return;
            }
            const std::size_t cut = body.size() / 3;
            // The full size is announced even when the stream will be cut, so the player can tell
            // a broken connection from an episode that ended.
            res.set_content_provider(body.size(), "audio/mpeg",
                                     [body, cut, mode](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         const bool cutting = *mode == serving::cut;
                                         // With a body of 3000 bytes the cut is at 1000. A call
                                         // for 500 bytes from 800 writes the 200 up to the cut and
                                         // returns false, as 1000 is not 1300. A call from 1200
                                         // writes nothing and returns false too. When serving
                                         // whole, end is offset + length and the result is true.
                                         const std::size_t end = cutting ? std::min(offset + length, cut) : offset + length;
                                         if (end > offset) sink.write(body.data() + offset, end - offset);
                                         return end == offset + length;  // false hangs up
                                     });
        });
        auto* player = play(episode_action::stream, entry_for("/cut.mp3", "Cut"));
        if (player) {
            EXPECT_TRUE(pump_until([&] { return !boxes.seen.empty(); }, 15000));
        }
        return player;
    }

    // Shared and atomic because the test changes it while the server's handler may be reading it.
    // The handler holds its own reference, and the mode is read again for each piece sent.
    std::shared_ptr<std::atomic<serving>> mode = std::make_shared<std::atomic<serving>>(serving::cut);
};

// A server that cuts the stream off: the user is told, and Play, about two seconds after
// the box, goes on from there. Just after Play asks for the address again, mpv may still
// show the end of the load it replaces to the tick that Play makes at once: no new break.
TEST_F(CutStream, IsToldAndPlayGoesOnFromThere) {
    auto* player = play_until_cut();
    ASSERT_NE(player, nullptr);
    ASSERT_FALSE(boxes.seen.empty());
    EXPECT_EQ(boxes.seen[0].caption, "OOPS!");
    const double stopped_at = stream().position_seconds();
    // The server stops after a third of the bytes, which is about 2 of the tone's 6 seconds.
    EXPECT_NEAR(stopped_at, 2.0, 0.5) << "where the cut came";
    EXPECT_EQ(boxes.seen[0].message, player::connection_ended_text(stopped_at, stream().length_seconds()));
    EXPECT_EQ(top<ui::player_screen>(), player);
    EXPECT_EQ(player->play_button().GetLabel(), "Play");
    pump_for(2000);
    EXPECT_EQ(boxes.seen.size(), 1u) << "told once";

    *mode = serving::whole;
    player->play_pause();
    EXPECT_TRUE(stream().playing());
    EXPECT_EQ(player->play_button().GetLabel(), "Pause");
    EXPECT_NEAR(stream().position_seconds(), stopped_at, 0.3) << "not from the start";
    // The label and playing() could change without any new data. Half a second of progress past
    // the break shows that the rest of the episode really arrives.
    ASSERT_TRUE(pump_until([&] { return stream().position_seconds() > stopped_at + 0.5; }, 5000));
    EXPECT_EQ(boxes.seen.size(), 1u) << "not told again";
}

// Each Play after the break finds the server gone: the window goes on meanwhile, and the
// user is told again with the episode still where it broke off and its length still known.
TEST_F(CutStream, WhoseServerIsGoneKeepsItsPlaceAndLength) {
    auto* player = play_until_cut();
    ASSERT_NE(player, nullptr);
    ASSERT_FALSE(boxes.seen.empty());
    const double stopped_at = stream().position_seconds();
    const double length = stream().length_seconds();
    ASSERT_GT(length, stopped_at);

    *mode = serving::refused;
    // Counts from one because boxes.seen[0] is the box for the first cut. Press 1 waits for two
    // boxes and reads seen[1], press 2 waits for three and reads seen[2].
    for (std::size_t press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        const auto pressed = std::chrono::steady_clock::now();
        player->play_pause();
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1)) << "Play waits for no server";
        EXPECT_EQ(player->elapsed_field().GetValue(), player::elapsed_text(stopped_at, length)) << "while it loads";
        ASSERT_TRUE(pump_until([&] { return boxes.seen.size() == press + 1; }, 15000)) << "told again";
        EXPECT_EQ(boxes.seen[press].message, player::connection_ended_text(stopped_at, length));
        // Compared exactly, not within a tolerance: the refused load brings no media to measure,
        // so position and length have to be the ones kept from the break.
        EXPECT_DOUBLE_EQ(stream().position_seconds(), stopped_at);
        EXPECT_DOUBLE_EQ(stream().length_seconds(), length);
        EXPECT_TRUE(player->position_slider().IsEnabled());
        EXPECT_EQ(player->play_button().GetLabel(), "Play");
    }
}

TEST_F(Player, ClosingFilesTheResumePointOfThePlayingFeedWhateverIsSelected) {
    auto other = parsed("http://feeds.test/other", "Other", "rss");
    state.feeds.put(other);
    fs::create_directories(savepath / "Other");
    main().redraw_tree();
    const fs::path file = downloaded(0, tone());
    auto* player = play(episode_action::play, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    stream().seek_seconds(2);
    // Moves the selection away from the playing feed, so that a resume point filed by selection
    // would miss the "Show" folder.
    select_category("Categories.");
    frame->Close();
    pump_for(50);
    EXPECT_EQ(exit_status, 0) << "closing goes through";
    EXPECT_EQ(info_table()["lpq"][0], "Episode One.mp3");
    // In the nested pair, element 0 is the path and element 1 the position in bytes.
    EXPECT_NEAR(audio::bytes_to_seconds(info_table()["lpq"][1][1].get<long long>()), 2.0, 0.1);
    EXPECT_FALSE(read_info_table(savepath / "Other").contains("lpq"));
}

TEST_F(Player, BadEpisodesEndInAMessage) {
    // The temporary stream is closed at the end of this statement, so all 5000 bytes are in the
    // file before it is copied.
    std::ofstream(media / "junk.mp3", std::ios::binary) << std::string(5000, '\x5a');
    const fs::path junk = downloaded(0, media / "junk.mp3");
    run(episode_action::play, episode(0, "Episode One"));
    std::ofstream(media / "empty.mp3").close();
    const fs::path empty = downloaded(1, media / "empty.mp3");
    run(episode_action::play, episode(1, "Episode Two"));

    server.serve("/page.mp3", "<html><body>Sign in first</body></html>", "text/html");
    server.stall("/silent.mp3");
    for (const char* path : {"/page.mp3", "/silent.mp3", "/bad\naddress.mp3"}) {
        const auto target = entry_for(path, std::string("Bad ") + path);
        run(episode_action::stream, target);
        // Each stream has to end before the next one starts, because the checks below find the
        // boxes by their order: 0 and 1 for the local files, 2 to 4 for these paths. The silent
        // one ends through the fixture's stream time-out of 2 seconds, well within this wait.
        ASSERT_TRUE(pump_until([&] { return main_is_on_top(); }, 15000)) << path;
    }
    settle();
    ASSERT_EQ(boxes.seen.size(), 5u);
    const dialog_answers::shown cannot{"OOPS!", "We can't seem to stream that right now."};
    const dialog_answers::shown timeout{
        "OOPS!", "I got a timeout error. This could be connection related but maybe try again in a minute just to be sure!"};
    EXPECT_EQ(boxes.seen[0], (dialog_answers::shown{"OOPS!", junk.string() + " does not appear to be openable."}))
        << "a damaged file";
    EXPECT_EQ(boxes.seen[1], (dialog_answers::shown{"OOPS!", empty.string() + " does not appear to be openable."}))
        << "an empty file";
    EXPECT_EQ(boxes.seen[3], timeout) << "a stream that never starts";
    EXPECT_EQ(boxes.seen[4], cannot) << "control characters in the address";
    // Only the caption is fixed for a web page; the wording of its message is left open.
    EXPECT_EQ(boxes.seen[2].caption, "OOPS!") << "a web page";
    EXPECT_TRUE(state.settings.get(&user_settings::stream_positions).empty()) << "nothing is remembered";
    EXPECT_EQ(session().playing(), nullptr);
}

TEST_F(Player, HostileChapterTitlesAreShownAsPlainLines) {
    const fs::path file = media / "hostile.mp3";
    fs::copy_file(tone(), file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(add_chapters(file, {{"a", 0, 1000, "Evil\n\x1b[2J title"}, {"b", 1000, 2000, std::string(3000, 'w')}}));
    downloaded(0, file);
    auto* player = play(episode_action::play, episode(0, "Episode One"));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->chapter_list(), nullptr);
    // The line break and the escape character each become one space, which gives the two spaces
    // after "Evil". The printable rest of the sequence stays as text.
    EXPECT_EQ(player->chapter_list()->row_text(0), "Evil  [2J title");
    // The title of 3000 characters is cut to 200 for its row.
    EXPECT_EQ(player->chapter_list()->row_text(1).size(), 200u);
}

TEST_F(Player, EntriesAreTheRowsOwnAndGoneFeedsAreTold) {
    // The row's entry and its enclosure, even when another entry has the same title.
    downloaded(1, chaptered());
    auto* player = play(episode_action::play, episode(1, "Episode Two"));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(session().playing()->address, server.url("/two.mp3"));
    player->go_back();

    ui::episode none{key, 0, "", "Episode One"};
    // The feed has only two entries, so index 99 matches none although the title is that of the
    // first. The entry is therefore looked up by its index and not by its title.
    none.entry_index = 99;
    run(episode_action::stream, none);
    EXPECT_EQ(boxes.seen.back(), (dialog_answers::shown{"Error.", "This entry has no episode to play."}));

    run(episode_action::play, ui::episode{"http://feeds.test/deleted", 0, server.url("/one.mp3"), "X"});
    EXPECT_EQ(boxes.seen.back(),
              (dialog_answers::shown{"Warning.", "This feed has been deleted and can no longer be accessed."}));
}

TEST_F(Player, EveryControlIsNamed) {
    downloaded(1, chaptered());
    ASSERT_NE(play(episode_action::play, episode(1, "Episode Two")), nullptr);
    pump_for(300);
    EXPECT_TRUE(unnamed_focusable_controls(title()).empty());
    top<ui::player_screen>()->go_back();
    pump_for(100);

    // The server answers only once both screens waiting on it are walked, which may take
    // long on a busy machine; the screens wait far longer. The answer then ends the
    // cancelled stream's worker, which nothing else stops before its time-out.
    frame->player().download_limits.stall_timeout_s = 300;
    frame->player().stream_timeout_ms = 300000;
    answer_gate walked;
    // Both the download and the stream below ask for this address, and each request is held in
    // wait() until the gate opens.
    server.handle("/silent.mp3", [wait = walked.waiter()](const httplib::Request&, httplib::Response& res) {
        wait();
        res.status = 404;
    });
    const auto target = entry_for("/silent.mp3", "Silent");
    run(episode_action::download, target);
    ASSERT_NE(top<ui::download_screen>(), nullptr);
    pump_for(300);
    EXPECT_TRUE(unnamed_focusable_controls(title()).empty()) << "download screen";
    ASSERT_NE(top<ui::download_screen>(), nullptr) << "still waiting after the walk";
    top<ui::download_screen>()->cancel();

    run(episode_action::stream, target);
    ASSERT_NE(top<ui::busy_screen>(), nullptr);
    pump_for(300);
    EXPECT_TRUE(unnamed_focusable_controls(title()).empty()) << "connecting screen";
    ASSERT_NE(top<ui::busy_screen>(), nullptr) << "still waiting after the walk";
    top<ui::busy_screen>()->cancel();
    // Has to come before settle(), which waits for the workers: with the gate closed, the
    // cancelled stream's worker would hold it up until the long time-out set above.
    walked.open();
    settle();
}

}  // namespace
