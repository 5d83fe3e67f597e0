// The libmpv set-up that streams and event-sound channels share, so that both play
// with the same options, the same null output in tests and the same volume scale.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

struct mpv_handle;

namespace quillet::audio::player {

struct Destroy {
    void operator()(mpv_handle* h) const;
};
using Handle = std::unique_ptr<mpv_handle, Destroy>;

// A player with our options set, paused and idle; options may still be changed
// until initialize(). Throws AudioError(no_player).
Handle create();
void initialize(mpv_handle* h);
void set_option(mpv_handle* h, const char* name, const char* value);
// Turns off every other event: a player's events queue up until they are read.
void deliver_only(mpv_handle* h, std::initializer_list<int> event_ids);

// The absolute path of an existing regular file; throws AudioError(file_not_found).
// An absolute path is never taken for an address or a special mpv protocol.
std::string local_path(const std::filesystem::path& file);

double finite_or(double v, double fallback);

// A flag property: false when it cannot be read. Setting gives mpv's error code (< 0 on failure).
bool flag(mpv_handle* h, const char* name);
int set_flag(mpv_handle* h, const char* name, bool value);

// mpv's gain is (volume/100)^3; these make our level the amplitude factor, clamped
// to 0..Stream::max_volume.
double volume_property(double level);
double level_of_volume_property(double volume);

}  // namespace quillet::audio::player
