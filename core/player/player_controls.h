// The arithmetic of the player's controls: volume and boost steps, the speed cycle,
// the play button's label, the elapsed-time text and the position slider's values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillet::player {

// The volume and the boost above it, in whole percents of the normal level, each
// 0 to 100. Whole numbers keep repeated steps from drifting below zero.
struct volume_levels {
    int volume = 50;
    int boost = 0;

    // What the stream is given: 0.0 silent, 1.0 normal, up to 2.0 amplified.
    double stream_level() const { return (volume + boost) / 100.0; }
    bool operator==(const volume_levels&) const = default;
};

// From the fractions the settings keep; a level above 1.0 becomes 0.5, and anything
// else is rounded to a whole percent and held in range.
volume_levels levels_from_settings(double volume, double boost);
double volume_fraction(int percent);

// Up by a tenth; past the normal level the boost rises instead.
volume_levels volume_up(volume_levels levels);
// Down by a tenth, the boost first.
volume_levels volume_down(volume_levels levels);
// As the two sliders set them: a volume below 100 takes the boost away.
volume_levels levels_from_sliders(int volume_slider, int boost_slider);
// The volume slider's value for the levels: 100 whenever there is a boost.
int volume_slider_value(volume_levels levels);

// The speeds the speed button cycles through, in its order.
enum class speed { normal, fast, very_fast, very_slow, slow };
std::string speed_label(speed s);
// Change of tempo in percent.
double speed_tempo(speed s);
speed next_speed(speed s);

// Percent of the length played; nothing while the length is unknown.
std::optional<double> percent_played(int64_t position_bytes, double length_seconds);
// "Pause" while playing; otherwise "Replay" at the end and "Play" before it.
std::string play_button_label(bool playing, std::optional<double> percent);
// The same as the player screen opens, where a waiting episode's button reads "Play.".
std::string opening_play_button_label(bool playing, std::optional<double> percent);
// "1 minutes 5 seconds of 1 hours 0 minutes and 0 seconds."; a live stream's length is
// "unknown length".
std::string elapsed_text(double elapsed_seconds, double length_seconds);
// What the user is told when a stream's connection ended before its length.
std::string connection_ended_text(double elapsed_seconds, double length_seconds);
// The position slider while playing: the nearest percent, a half to the even one.
int position_slider_value(double elapsed_seconds, double length_seconds);
// The position slider at a jump target: the whole percent below it.
int slider_value_at(double target_seconds, double length_seconds);
// Five seconds further or back, within the stream.
double skip_target(double elapsed_seconds, double length_seconds, double step_seconds);
// Where a saved share of the length lies: that share of the whole seconds of the length.
int64_t share_position_bytes(double length_seconds, double percent);

}  // namespace quillet::player
