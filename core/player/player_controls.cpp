/*
 * Converts between the player's units: setting fractions, whole percents, seconds, stream bytes
 * and the words on the screen. The functions keep no state; the caller passes in levels, speed and
 * position and stores what comes back. Volume and boost act as one scale for the step functions:
 * boost rises only once volume would pass 100, and is used up before volume falls. A length of
 * zero or less counts as unknown and is tested before anything is divided by it.
 */
#include "core/player/player_controls.h"

#include "audio/audio.h"
#include "core/text/text_helpers.h"

#include <algorithm>
#include <cmath>

namespace quillet::player {

namespace {
constexpr int kStep = 10;
constexpr int kFull = 100;

int whole_percent(double fraction) {
    // NaN and infinity are caught before lround, which has no defined result for them.
    if (!std::isfinite(fraction)) return 0;
    return static_cast<int>(std::clamp(std::lround(fraction * kFull), 0L, static_cast<long>(kFull)));
}
}  // namespace

volume_levels levels_from_settings(double volume, double boost) {
    // Older settings keep the volume as 100; a first player screen halves anything above normal.
    const auto level = [](double v) { return whole_percent(v > 1.0 ? 0.5 : v); };
    return {level(volume), level(boost)};
}

double volume_fraction(int percent) { return percent / static_cast<double>(kFull); }

volume_levels volume_up(volume_levels levels) {
    // The step is added before the check: 95 becomes 105, so volume stops at 100 and the same step
    // takes boost from 0 to 10.
    levels.volume += kStep;
    if (levels.volume > kFull) {
        levels.volume = kFull;
        levels.boost = std::min(levels.boost + kStep, kFull);
    }
    return levels;
}

volume_levels volume_down(volume_levels levels) {
    // From volume 100 and boost 5, one step gives boost 0 with volume still 100; volume falls on
    // the next.
    if (levels.boost > 0) levels.boost = std::max(levels.boost - kStep, 0);
    else levels.volume = std::max(levels.volume - kStep, 0);
    return levels;
}

volume_levels levels_from_sliders(int volume_slider, int boost_slider) {
    const int volume = std::clamp(volume_slider, 0, kFull);
    return {volume, volume < kFull ? 0 : std::clamp(boost_slider, 0, kFull)};
}

int volume_slider_value(volume_levels levels) { return std::min(levels.volume + levels.boost, kFull); }

std::string speed_label(speed s) {
    switch (s) {
        case speed::normal: return "Speed: Normal.";
        case speed::fast: return "Speed: Fast.";
        case speed::very_fast: return "Speed: Very Fast.";
        case speed::very_slow: return "Speed: Very Slow.";
        case speed::slow: return "Speed: Slow.";
    }
    return {};
}

double speed_tempo(speed s) {
    switch (s) {
        case speed::normal: return 0;
        case speed::fast: return 25;
        case speed::very_fast: return 50;
        case speed::very_slow: return -50;
        case speed::slow: return -25;
    }
    return 0;
}

speed next_speed(speed s) {
    switch (s) {
        case speed::normal: return speed::fast;
        case speed::fast: return speed::very_fast;
        case speed::very_fast: return speed::very_slow;
        case speed::very_slow: return speed::slow;
        case speed::slow: return speed::normal;
    }
    return speed::normal;
}

std::optional<double> percent_played(int64_t position_bytes, double length_seconds) {
    // The length goes to bytes to match position_bytes. The result is not clamped and may pass
    // 100, which play_button_label still reads as the end.
    const int64_t length_bytes = audio::seconds_to_bytes(length_seconds);
    if (length_bytes <= 0) return std::nullopt;
    return static_cast<double>(position_bytes) / static_cast<double>(length_bytes) * 100.0;
}

std::string play_button_label(bool playing, std::optional<double> percent) {
    if (playing) return "Pause";
    return percent && *percent >= 100 ? "Replay" : "Play";
}

std::string opening_play_button_label(bool playing, std::optional<double> percent) {
    const std::string label = play_button_label(playing, percent);
    return label == "Play" ? "Play." : label;
}

std::string elapsed_text(double elapsed_seconds, double length_seconds) {
    const std::string length = length_seconds > 0 ? text::seconds_as_words(length_seconds) : "unknown length";
    return text::seconds_as_words(elapsed_seconds) + " of " + length + ".";
}

std::string connection_ended_text(double elapsed_seconds, double length_seconds) {
    return "The connection ended at " + elapsed_text(elapsed_seconds, length_seconds) + " Play goes on from there.";
}

int position_slider_value(double elapsed_seconds, double length_seconds) {
    // Written as a negation so that a NaN length gives 0 as well.
    if (!(length_seconds > 0)) return 0;
    // In the default rounding mode, 1 of 200 seconds (0.5) gives 0 and 3 of 200 (1.5) gives 2.
    const double value = std::nearbyint(elapsed_seconds / length_seconds * 100);
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, 0.0, 100.0)) : 0;
}

int slider_value_at(double target_seconds, double length_seconds) {
    if (!(length_seconds > 0)) return 0;
    // The cast drops the fraction: 59 of 60 seconds is 98.33 and gives 98.
    return static_cast<int>(std::clamp(target_seconds / length_seconds * 100.0, 0.0, 100.0));
}

double skip_target(double elapsed_seconds, double length_seconds, double step_seconds) {
    // std::clamp needs an upper bound no lower than the lower one, hence the max. With a length of
    // 0 every skip lands on 0.
    return std::clamp(elapsed_seconds + step_seconds, 0.0, std::max(length_seconds, 0.0));
}

int64_t share_position_bytes(double length_seconds, double percent) {
    // A length of 90.7 seconds counts as 90, so 50 percent lies at half the bytes of 90 seconds.
    const double whole_seconds = std::floor(std::max(length_seconds, 0.0));
    const double bytes = static_cast<double>(audio::seconds_to_bytes(whole_seconds)) / 100 * std::clamp(percent, 0.0, 100.0);
    return static_cast<int64_t>(bytes);
}

}  // namespace quillet::player
