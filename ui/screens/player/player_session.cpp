/*
 * Holds the episode being played apart from its screen, so playback commands still work once that
 * screen is left. Showing an episode files the old one's position, replaces it and opens a player
 * screen; commands then go through that screen while it is open, or straight to the stream or the
 * settings. Volume levels live in the settings, which every volume command reads and writes back.
 * Leaving records the share played and files the position.
 */
#include "ui/screens/player/player_session.h"

#include "core/player/resume_points.h"
#include "core/state/app_state.h"
#include "core/state/error_log.h"
#include "ui/main_frame.h"
#include "ui/screens/player/player_screen.h"

namespace quillet::ui {

player_session::player_session(main_frame& frame) : frame_(frame) {}

player_session::~player_session() = default;

void player_session::show(now_playing episode, std::vector<player::chapter> chapters, const std::string& how) {
    frame_.SetTitle(wxString::FromUTF8("Quillet RSS Version " + frame_.state().run.version + how +
                                       episode.entry_title + "."));
    // Has to run before current_ is overwritten, because it reads the stream, feed key and name of
    // the episode still held there. On the first call nothing is held and it returns at once.
    file_resume_point();  // the episode it replaces may have played on in the background
    current_ = std::move(episode);
    // current_ is assigned first because the title and stream passed here are read from it.
    screen_ = &frame_.screens().open<player_screen>(frame_, *this, current_->entry_title, current_->stream,
                                                      std::move(chapters));
}

player_screen* player_session::open_screen() const {
    // screen_ is not reset when the screen closes, so the pointer may be stale; it is handed out
    // only after the screen stack confirms that the screen is open.
    return screen_ && frame_.screens().is_open(screen_) ? screen_ : nullptr;
}

player::volume_levels player_session::levels() const {
    // Both levels come from one copy of the settings, so they belong to the same moment.
    const user_settings s = frame_.state().settings.copy();
    return player::levels_from_settings(s.player_volume, s.boosted_volume);
}

void player_session::store_levels(player::volume_levels levels) {
    frame_.state().settings.update([&](user_settings& s) {
        s.player_volume = player::volume_fraction(levels.volume);
        s.boosted_volume = player::volume_fraction(levels.boost);
    });
}

// Nothing happens before the first episode; once its screen is left, only what needs
// no screen: play and pause, and the stored levels.
void player_session::command(player_command command) {
    if (!current_) return;
    player_screen* screen = open_screen();
    switch (command) {
        case player_command::play_pause:
            if (screen) return screen->play_pause();
            if (current_->stream->playing()) current_->stream->pause();
            else current_->stream->play();
            return;
        case player_command::volume_up:
        case player_command::volume_down: {
            // The step starts from the stored levels, not from the sliders, so the keys work the
            // same with or without a screen.
            const auto changed =
                command == player_command::volume_up ? player::volume_up(levels()) : player::volume_down(levels());
            store_levels(changed);
            if (screen) screen->show_levels(changed);
            return;
        }
        case player_command::skip_back:
            if (screen) screen->skip(-5);
            return;
        case player_command::skip_forward:
            if (screen) screen->skip(5);
            return;
    }
}

void player_session::record_leaving() {
    if (!current_) return;
    const auto& stream = *current_->stream;
    // When no percentage can be worked out, the share is recorded as 0.
    const double percent = player::percent_played(stream.position_bytes(), stream.length_seconds()).value_or(0);
    player::record_played_share(frame_.state(), current_->feed_key, current_->name, percent);
    file_resume_point();
}

void player_session::file_resume_point() {
    if (!current_) return;
    try {
        // Read once, so that the remembered stream and the resume point get the same position even
        // while playback moves on.
        const long long position = current_->stream->position_bytes();
        if (current_->streamed) player::update_stream_position(frame_.state(), current_->address, position);
        player::file_resume_point(frame_.state(), current_->feed_key, {current_->name, current_->source, position});
    } catch (const std::exception& e) {
        // The feed may be gone, or its folder unwritable: closing must go on regardless.
        error_log::record("ERROR", e.what());
    }
}

}  // namespace quillet::ui
