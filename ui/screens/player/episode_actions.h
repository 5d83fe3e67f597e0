// What can be done with one episode of a feed (play the downloaded file, stream it,
// download it, download it again, copy its address), and the player's commands the
// global hot keys reach.
#pragma once

#include <cstddef>
#include <string>

namespace quillet::ui {

class main_frame;

enum class episode_action { play, stream, download, redownload, copy_to_clipboard };

// One episode as the item view hands it over: the feed it belongs to, the entry's
// position in that feed's parse, the media address picked and the entry's title.
// The address picked is used when it is one of the entry's links; otherwise the
// entry's first episode link is.
struct episode {
    std::string feed_key;
    std::size_t entry_index = 0;
    std::string url;
    std::string title;
};

// Runs on the window thread. Downloads and streams go on in the background behind a
// screen of their own, over the screen that called; the player then opens there.
void run_episode_action(main_frame& frame, episode_action action, const episode& target);

// The player's commands that the global hot keys reach from anywhere. They do nothing
// before the first episode was opened; once its screen is left, play and pause still
// reach the episode and the volume keys change the stored levels.
enum class player_command { volume_up, volume_down, skip_back, skip_forward, play_pause };

void run_player_command(main_frame& frame, player_command command);

}  // namespace quillet::ui
