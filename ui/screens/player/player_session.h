// The podcast player of the window: the episode it holds, its screen while open, and
// the commands the player's keys and the global hot keys run. The episode stays with
// the feed it came from, whatever the tree selects meanwhile, and outlives its screen:
// play and pause still reach it once the screen is left.
#pragma once

#include "audio/audio.h"
#include "core/net/browser_headers.h"
#include "core/player/chapters.h"
#include "core/player/episode_download.h"
#include "core/player/player_controls.h"
#include "ui/screens/player/episode_actions.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet::ui {

class main_frame;
class player_screen;

struct now_playing {
    std::shared_ptr<audio::Stream> stream;
    std::string feed_key;
    std::string name;     // what its resume point is filed under: the local file name, or the stream's address
    std::string source;   // the file's path, or the stream's address
    std::string address;  // the episode's address
    bool streamed = false;
    std::string entry_title;
};

class player_session {
public:
    explicit player_session(main_frame& frame);
    ~player_session();
    player_session(const player_session&) = delete;
    player_session& operator=(const player_session&) = delete;

    // Limits of downloads and streams.
    player::download_limits download_limits;
    int stream_timeout_ms = net::kStreamTimeoutMs;

    // Makes the episode the one in the player, titles the window "Quillet RSS Version
    // <version>" + `how` + the entry's title + "." and opens the player screen on top.
    void show(now_playing episode, std::vector<player::chapter> chapters, const std::string& how);
    const now_playing* playing() const { return current_ ? &*current_ : nullptr; }
    // The player screen while it is open.
    player_screen* open_screen() const;

    void command(player_command command);

    // The levels as the settings keep them, and a change of them.
    player::volume_levels levels() const;
    void store_levels(player::volume_levels levels);

    // Leaving the player records the share played in this run and files the resume point.
    void record_leaving();
    // Files where the episode stands: its feed's resume point and, for a stream, the
    // remembered stream's position. Never throws.
    void file_resume_point();

private:
    main_frame& frame_;
    std::optional<now_playing> current_;
    player_screen* screen_ = nullptr;  // checked against the screen stack before use
};

}  // namespace quillet::ui
