// The player screen: the episode's chapters, Play/Pause, the Position, Volume and
// Boosted Volume. sliders, the speed button, the elapsed-time text and Back. A tick
// keeps the texts and the position current once a second.
#pragma once

#include "audio/audio.h"
#include "core/player/chapters.h"
#include "core/player/player_controls.h"
#include "ui/screen_stack.h"
#include "ui/widgets/repeating_timer.h"

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;
class player_session;

class player_screen : public screen {
public:
    // The title says which episode plays as the screen opens.
    player_screen(main_frame& frame, player_session& session, const std::string& title,
                  std::shared_ptr<audio::Stream> stream, std::vector<player::chapter> chapters);
    ~player_screen() override;

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override { return play_button_; }

    // Null when the episode has no chapters.
    keyed_list* chapter_list() const { return chapter_list_; }
    wxButton& play_button() const { return *play_button_; }
    wxSlider& position_slider() const { return *position_; }
    wxSlider& volume_slider() const { return *volume_; }
    wxSlider& boost_slider() const { return *boost_; }
    wxButton& speed_button() const { return *speed_button_; }
    wxTextCtrl& elapsed_field() const { return *elapsed_; }
    bool ticking() const { return tick_timer_.IsRunning(); }

    // Rewrites the elapsed time, the play button's label and, while playing, the position.
    void tick();
    void play_pause();
    // Seconds forward (or back, when negative), within the episode.
    void skip(double seconds);
    void show_levels(player::volume_levels levels);
    void jump_to_chapter(int row);
    void change_speed();
    // Stops the tick, records how far the episode was played and returns to the screen beneath.
    void go_back() override;

private:
    void position_moved();
    void volume_moved();
    bool length_known() const { return stream_->length_seconds() > 0; }
    // Writes where the episode stands into the elapsed-time text; that text.
    wxString show_elapsed();
    std::optional<double> percent_played() const;
    // Tells the user when the stream's connection ended before its length.
    void tell_if_broken_off();

    main_frame& frame_;
    player_session& session_;
    std::shared_ptr<audio::Stream> stream_;
    std::vector<player::chapter> chapters_;
    player::speed speed_ = player::speed::normal;
    repeating_timer tick_timer_;
    bool told_broken_off_ = false;
    keyed_list* chapter_list_ = nullptr;
    wxButton* play_button_;
    wxSlider* position_;
    wxSlider* volume_;
    wxSlider* boost_;
    wxButton* speed_button_;
    wxTextCtrl* elapsed_;
};

}  // namespace quillet::ui
