// What can be done with one episode of a feed (play the downloaded file, stream it,
// download it, download it again), and the player's commands the global hot keys reach.
#pragma once

#include <cstddef>
#include <string>

namespace quillet::ui {

class main_frame;

enum class episode_action { play, stream, download, redownload };

// One episode as the item view hands it over: the feed it belongs to, the entry's
// position in that feed's parse, the media address picked and the entry's title.
struct episode {
    std::string feed_key;
    std::size_t entry_index = 0;
    std::string url;
    std::string title;
};

void run_episode_action(main_frame& frame, episode_action action, const episode& target);

// The player's commands that the global hot keys reach from anywhere.
enum class player_command { volume_up, volume_down, skip_back, skip_forward, play_pause };

void run_player_command(main_frame& frame, player_command command);

}  // namespace quillet::ui
