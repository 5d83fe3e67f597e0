#include "ui/screens/player/player_screen.h"

#include "core/player/stream_opener.h"
#include "core/settings/settings_file.h"
#include "core/state/app_state.h"
#include "core/state/error_log.h"
#include "platform/gui/a11y.h"
#include "ui/app.h"
#include "ui/main_frame.h"
#include "ui/screens/player/player_session.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

namespace quillet::ui {

using platform::say_at_cursor_row;
using platform::set_accessible_description;
using platform::set_accessible_name;

namespace {
constexpr int kTickMs = 1000;
constexpr double kSkipSeconds = 5;

// A slider after a label that shows its name. The value is drawn beside the slider;
// minimum and maximum labels would wrap the slider in a box that screen readers could
// not name.
wxSlider* add_slider(wxWindow* parent, screen_row& row, const wxString& name, int value) {
    row.add(new wxStaticText(parent, wxID_ANY, name));
    auto* slider = new wxSlider(parent, wxID_ANY, value, 0, 100, wxDefaultPosition, wxSize(150, -1),
                                wxSL_HORIZONTAL | wxSL_VALUE_LABEL);
    set_accessible_name(slider, name);
    row.add(slider);
    return slider;
}

// A label that screen readers hear as the button's name too.
void relabel(wxButton* button, const std::string& label) {
    const wxString text = wxString::FromUTF8(label);
    if (button->GetLabel() == text) return;
    button->SetLabel(text);
    set_accessible_name(button, text);
}
}  // namespace

player_screen::player_screen(main_frame& frame, player_session& session, const std::string& title,
                             std::shared_ptr<audio::Stream> stream, std::vector<player::chapter> chapters)
    : screen(&frame), frame_(frame), session_(session), stream_(std::move(stream)), chapters_(std::move(chapters)) {
    wxPanel* p = panel();
    screen_row row(p);
    if (!chapters_.empty()) {
        row.add(new wxStaticText(p, wxID_ANY, "Chapters."), 0);
        chapter_list_ = new keyed_list(p, "Chapters.", wxSize(200, 200));
        for (std::size_t i = 0; i < chapters_.size(); ++i)
            chapter_list_->append_row(wxString::FromUTF8(player::chapter_row_text(chapters_[i], i)));
        chapter_list_->focus_row(0);
        chapter_list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
            frame_.guarded([&] { jump_to_chapter(chapter_list_->ItemToRow(event.GetItem())); });
        });
        row.add(chapter_list_);
    }

    play_button_ = make_button(p, "Play.", [this] { play_pause(); });
    // Opened from a pop-up menu: the episode goes with the first focus, not the panel.
    set_accessible_description(play_button_, wxString::FromUTF8(title));
    row.add(play_button_);

    const auto played = percent_played();
    position_ = add_slider(p, row, "Position", static_cast<int>(std::clamp(played.value_or(0), 0.0, 100.0)));
    position_->Enable(played.has_value());  // a live stream cannot be moved through
    position_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { frame_.guarded([this] { position_moved(); }); });

    // Levels above normal from older settings come down to half, and are kept so.
    const player::volume_levels levels = session_.levels();
    session_.store_levels(levels);
    volume_ = add_slider(p, row, "Volume", levels.volume);
    boost_ = add_slider(p, row, "Boosted Volume.", levels.boost);
    for (wxSlider* s : {volume_, boost_})
        s->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { frame_.guarded([this] { volume_moved(); }); });

    speed_button_ = make_button(p, wxString::FromUTF8(player::speed_label(speed_)), [this] { change_speed(); });
    row.add(speed_button_);

    row.add(new wxStaticText(p, wxID_ANY, "Length of Media"), 0);
    // Read-only yet in the tab order, so the time can be read at any moment.
    elapsed_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(260, -1), wxTE_READONLY);
    set_accessible_name(elapsed_, "Length of Media");
    row.add(elapsed_);

    row.add(make_button(p, "Back.", [this] { go_back(); }));

    tick_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        try {
            tick();
        } catch (const std::exception& e) {
            error_log::record("ERROR", e.what());
        }
    });
    tick_timer_.Start(kTickMs);

    stream_->set_volume(levels.stream_level());
    if (frame_.state().settings.get(&user_settings::autoplay)) stream_->play();
    // The button that has the focus says from the start what pressing it does.
    show_elapsed();
    relabel(play_button_, player::opening_play_button_label(stream_->playing(), percent_played()));
}

player_screen::~player_screen() { tick_timer_.Stop(); }

std::vector<screen_key> player_screen::keys() {
    const auto command = [this](player_command c) { return [this, c] { session_.command(c); }; };
    return {{wxACCEL_ALT, 'B', [this] { go_back(); }},
            {wxACCEL_CTRL, 'P', [this] { play_pause(); }},
            {wxACCEL_CTRL, 'H', [this] { frame_.hide_window(); }},
            {wxACCEL_CTRL, WXK_UP, command(player_command::volume_up)},
            {wxACCEL_CTRL, WXK_DOWN, command(player_command::volume_down)},
            {wxACCEL_CTRL, WXK_RIGHT, command(player_command::skip_forward)},
            {wxACCEL_CTRL, WXK_LEFT, command(player_command::skip_back)}};
}

void player_screen::tick() {
    show_elapsed();
    const bool playing = stream_->playing();
    const auto percent = percent_played();
    relabel(play_button_, player::play_button_label(playing, percent));
    if (position_->IsEnabled() != percent.has_value()) position_->Enable(percent.has_value());
    // Paused, the slider is the user's to move; at the natural end it shows the whole length.
    if (percent && (playing || *percent >= 100))
        position_->SetValue(player::position_slider_value(stream_->position_seconds(), stream_->length_seconds()));
    if (playing) told_broken_off_ = false;
    else tell_if_broken_off();
}

wxString player_screen::show_elapsed() {
    const wxString text =
        wxString::FromUTF8(player::elapsed_text(stream_->position_seconds(), stream_->length_seconds()));
    if (elapsed_->GetValue() != text) elapsed_->ChangeValue(text);
    return text;
}

std::optional<double> player_screen::percent_played() const {
    return player::percent_played(stream_->position_bytes(), stream_->length_seconds());
}

// Once for each break: the message box holds the window while the tick goes on.
void player_screen::tell_if_broken_off() {
    if (told_broken_off_ || !stream_->broke_off()) return;
    told_broken_off_ = true;
    frame_.tell("OOPS!", wxString::FromUTF8(player::connection_ended_text(stream_->position_seconds(),
                                                                          stream_->length_seconds())));
}

void player_screen::play_pause() {
    if (stream_->playing()) {
        stream_->pause();
    } else {
        stream_->play();
        told_broken_off_ = false;  // a connection that fails again is told again
    }
    tick();  // the button tells at once what it does now
}

void player_screen::skip(double seconds) {
    if (!length_known()) return;
    const double length = stream_->length_seconds();
    const double target = player::skip_target(stream_->position_seconds(), length, seconds);
    position_->SetValue(player::slider_value_at(target, length));
    player::unless_refused([&] { stream_->seek_seconds(target); });
}

void player_screen::show_levels(player::volume_levels levels) {
    volume_->SetValue(player::volume_slider_value(levels));
    boost_->SetValue(levels.boost);
    stream_->set_volume(levels.stream_level());
}

void player_screen::position_moved() {
    if (!length_known()) return;
    const int64_t position = stream_->position_bytes();
    const double target =
        static_cast<double>(audio::seconds_to_bytes(stream_->length_seconds())) / 100.0 * position_->GetValue();
    if (static_cast<int64_t>(target) == position) return;
    tick_timer_.Stop();
    try {
        stream_->seek_bytes(static_cast<int64_t>(target));
    } catch (const audio::AudioError&) {
        player::unless_refused([&] { stream_->seek_bytes(position); });
    }
    tick_timer_.Start(kTickMs);
}

void player_screen::volume_moved() {
    const auto levels = player::levels_from_sliders(volume_->GetValue(), boost_->GetValue());
    boost_->SetValue(levels.boost);
    stream_->set_volume(levels.stream_level());
    session_.store_levels(levels);
}

void player_screen::jump_to_chapter(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= chapters_.size()) return;
    const double start = chapters_[static_cast<std::size_t>(row)].start_ms / 1000.0;
    player::unless_refused([&] { stream_->seek_seconds(start); });
    // Told as the field shows it, so that the next tick agrees with what was said.
    say_at_cursor_row(chapter_list_, show_elapsed());
}

void player_screen::change_speed() {
    speed_ = player::next_speed(speed_);
    relabel(speed_button_, player::speed_label(speed_));
    player::unless_refused([&] { stream_->set_tempo(player::speed_tempo(speed_)); });
}

void player_screen::go_back() {
    if (!frame_.screens().is_open(this)) return;
    const app_state& state = frame_.state();
    frame_.SetTitle(frame_title(state.run.version, state.run.portable));
    tick_timer_.Stop();
    if (stream_->playing()) stream_->pause();
    session_.record_leaving();
    try {
        save_settings(state.settings, state.run);  // the levels and the streams' positions
    } catch (const std::exception& e) {
        error_log::record("ERROR", e.what());
    }
    frame_.screens().close(*this);
}

}  // namespace quillet::ui
