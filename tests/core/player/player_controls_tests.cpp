// The arithmetic behind the player's controls.
#include "audio/audio.h"
#include "core/player/player_controls.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillet::player;

// Checks the sums behind the player's controls with plain values, without a player or a window:
// the speed cycle, volume and boost, skipping, slider places, and the texts on buttons and in
// messages. Volume and boost travel together as volume_levels, each from 0 to 100, and every
// function returns a new value rather than changing its argument. The tests mostly walk through
// tables of inputs and results, so a new case is one more row.
TEST(Speed, FivePressesCycleBackToNormal) {
    const struct {
        const char* label;
        double tempo;
    } expected[] = {{"Speed: Fast.", 25},      {"Speed: Very Fast.", 50}, {"Speed: Very Slow.", -50},
                    {"Speed: Slow.", -25},     {"Speed: Normal.", 0}};
    speed s = speed::normal;
    EXPECT_EQ(speed_label(s), "Speed: Normal.");
    for (const auto& e : expected) {
        // s carries over from row to row, so the rows must stay in cycle order; the last one
        // proves that the fifth press is back at normal.
        s = next_speed(s);
        EXPECT_EQ(speed_label(s), e.label);
        EXPECT_EQ(speed_tempo(s), e.tempo) << e.label;
    }
}

// Stored levels are fractions, so 0.8 becomes 80. Anything above 1 becomes 50, for the boost as
// well (3 gives 50), and anything below 0 becomes 0. A boost beside a volume below full is kept
// here, as in {80, 20}, unlike with the sliders.
TEST(Volume, StoredLevelsBecomeSliderValues) {
    const struct {
        double volume, boost;
        volume_levels shown;
    } cases[] = {
        {100, 0, {50, 0}},     // the settings' default: a first player screen halves it
        {1.5, 0, {50, 0}},     {0.8, 0.2, {80, 20}}, {1.0, 3, {100, 50}}, {0.29, 0, {29, 0}},
        {-0.1, -0.3, {0, 0}},  {0.0, 1.0, {0, 100}},
    };
    // 0.29 times 100 is slightly less than 29 in floating point, so that row fails if the result
    // is cut instead of rounded.
    for (const auto& c : cases)
        EXPECT_EQ(levels_from_settings(c.volume, c.boost), c.shown) << c.volume << " " << c.boost;
}

// A press moves by 10. Up fills the volume and raises the boost; down empties the boost before it
// touches the volume. Three up and four down from {100, 0} go to boost 30, back to 0, and then to
// volume 90. From {100, 5} one press down only clears the boost; the other 5 are not taken from
// the volume.
TEST(Volume, StepsStayInRangeAndBoostNeverGoesNegative) {
    enum key { up, down };
    const struct {
        const char* what;
        volume_levels from;
        std::vector<key> presses;
        volume_levels to;
        int volume_slider;
    } cases[] = {
        {"up at normal raises the boost", {100, 0}, {up}, {100, 10}, 100},
        {"up from 95 fills the volume and boosts in one press", {95, 0}, {up}, {100, 10}, 100},
        {"the boost stops at full", {100, 95}, {up, up}, {100, 100}, 100},
        {"down takes the boost first", {100, 20}, {down}, {100, 10}, 100},
        {"three up, four down from normal", {100, 0}, {up, up, up, down, down, down, down}, {90, 0}, 90},
        {"down stops at silence", {5, 0}, {down, down}, {0, 0}, 0},
        {"a boost below a step goes to zero", {100, 5}, {down}, {100, 0}, 100},
    };
    for (const auto& c : cases) {
        volume_levels levels = c.from;
        for (const key k : c.presses) levels = k == up ? volume_up(levels) : volume_down(levels);
        EXPECT_EQ(levels, c.to) << c.what;
        EXPECT_GE(levels.boost, 0) << c.what;
        EXPECT_EQ(volume_slider_value(levels), c.volume_slider) << c.what;
    }
    // Volume and boost add up to the level of the stream: 100 and 30 give 1.3.
    EXPECT_DOUBLE_EQ((volume_levels{100, 30}.stream_level()), 1.3);
    EXPECT_DOUBLE_EQ(volume_fraction(30), 0.3);
}

// Boost needs a full volume, so 99 drops the 40 that 100 keeps. Values off the scale are first
// brought back into it: 140 to 100 and -3 to 0.
TEST(Volume, SlidersBelowFullTakeTheBoostAway) {
    EXPECT_EQ(levels_from_sliders(99, 40), (volume_levels{99, 0}));
    EXPECT_EQ(levels_from_sliders(100, 40), (volume_levels{100, 40}));
    EXPECT_EQ(levels_from_sliders(140, -3), (volume_levels{100, 0}));
}

// 58 + 5 would be 63 and stops at the length of 60; 3 - 5 stops at 0. The slider value is cut: 25
// of 60 is 41.67 % and gives 41.
TEST(Position, SkipsStopAtBothEnds) {
    const struct {
        double elapsed, length, step, target;
        int slider;
    } cases[] = {
        {20, 60, 5, 25, 41},  {58, 60, 5, 60, 100}, {60, 60, 5, 60, 100},
        {30, 60, -5, 25, 41}, {3, 60, -5, 0, 0},    {0, 60, -5, 0, 0},
    };
    for (const auto& c : cases) {
        const double target = skip_target(c.elapsed, c.length, c.step);
        EXPECT_DOUBLE_EQ(target, c.target) << c.elapsed << " " << c.step;
        EXPECT_EQ(slider_value_at(target, c.length), c.slider) << c.elapsed << " " << c.step;
    }
}

TEST(Position, PercentAndSliderNeedAKnownLength) {
    using quillet::audio::seconds_to_bytes;
    // A length of 0 means unknown: the percentage has no value at all, while the sliders below
    // stay at 0.
    EXPECT_FALSE(percent_played(1000, 0).has_value());
    EXPECT_DOUBLE_EQ(*percent_played(seconds_to_bytes(30), 60), 50);
    EXPECT_GE(*percent_played(seconds_to_bytes(60), 60), 100);
    EXPECT_EQ(position_slider_value(5, 0), 0);
    EXPECT_EQ(slider_value_at(5, 0), 0);
    // The tick rounds a half to the even neighbour.
    EXPECT_EQ(position_slider_value(2.5, 100), 2);
    EXPECT_EQ(position_slider_value(3.5, 100), 4);
    // This one rounds to the nearest value, where slider_value_at cuts.
    EXPECT_EQ(position_slider_value(50.7, 100), 51);
    // A saved share counts the whole seconds only: 50 % of 3600.7 s lands on 1800 s.
    EXPECT_EQ(share_position_bytes(3600.7, 50), seconds_to_bytes(1800));
    // A share above 100 is held at the end of the episode.
    EXPECT_EQ(share_position_bytes(60, 130), seconds_to_bytes(60));
}

// While playing, the label is "Pause" even at 100 %. When stopped, 100 % or more means "Replay",
// and an unknown percentage counts as not finished.
TEST(Tick, LabelsAndElapsedText) {
    EXPECT_EQ(play_button_label(true, 40), "Pause");
    EXPECT_EQ(play_button_label(true, 100), "Pause");
    EXPECT_EQ(play_button_label(false, 40), "Play");
    EXPECT_EQ(play_button_label(false, 100), "Replay");
    EXPECT_EQ(play_button_label(false, 100.4), "Replay");
    EXPECT_EQ(play_button_label(false, std::nullopt), "Play");
    EXPECT_EQ(opening_play_button_label(false, 40), "Play.");
    EXPECT_EQ(opening_play_button_label(true, 40), "Pause");
    EXPECT_EQ(opening_play_button_label(false, 100), "Replay");
    // Fractions of a second are dropped: 104.5 s is 1 minute 44 seconds.
    EXPECT_EQ(connection_ended_text(104.5, 250),
              "The connection ended at 1 minutes 44 seconds of 4 minutes 10 seconds. Play goes on from there.");

    EXPECT_EQ(elapsed_text(5.9, 59), "5 seconds of 59 seconds.");
    // The larger units appear only when reached, and from one hour on the minutes and seconds are
    // written even when they are zero.
    EXPECT_EQ(elapsed_text(65, 3600), "1 minutes 5 seconds of 1 hours 0 minutes and 0 seconds.");
    EXPECT_EQ(elapsed_text(12, 0), "12 seconds of unknown length.");
}
