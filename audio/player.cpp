/*
 * Makes and configures the libmpv players behind streams and event sounds, and converts amplitude
 * levels to mpv's volume scale and back. A player comes up in two steps: create() sets options on
 * a new handle and initialize() starts it, which leaves room for a caller's own options between
 * the two. The null-output choice is read in create(), so it reaches only players made afterwards.
 * Set-up failures throw, while the property helpers leave errors to their return values.
 */
#include "audio/player.h"

#include "audio/audio.h"

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quillet::audio {

namespace {

std::atomic<bool> null_output_requested{false};

}  // namespace

bool output_is_null() {
    // The environment is read once, at the first call; changing the variable later has no effect.
    static const bool from_env = [] {
        const char* v = std::getenv("QUILLET_AUDIO_NULL");
        return v && std::strcmp(v, "1") == 0;
    }();
    return from_env || null_output_requested;
}

void init(const init_options& options) {
    // libmpv refuses to start under a locale whose decimal point is not '.'.
    std::setlocale(LC_NUMERIC, "C");
    // Stored before the probe is made, so that the probe itself opens no sound device in null
    // mode.
    null_output_requested = options.null_output;
    // A player that cannot be made now never will be; better to say so at once.
    const auto probe = player::create();
    player::initialize(probe.get());
}

namespace player {

void Destroy::operator()(mpv_handle* h) const { mpv_terminate_destroy(h); }

void set_option(mpv_handle* h, const char* name, const char* value) {
    if (int rc = mpv_set_option_string(h, name, value); rc < 0)
        throw AudioError(no_player, std::string("mpv option ") + name + ": " + mpv_error_string(rc));
}

Handle create() {
    Handle h(mpv_create());
    if (!h) throw AudioError(no_player, "cannot create an mpv player (LC_NUMERIC must be \"C\")");
    static constexpr std::pair<const char*, const char*> options[] = {
        {"vid", "no"},          {"vo", "null"},
        {"terminal", "no"},     {"config", "no"},
        {"load-scripts", "no"}, {"ytdl", "no"},
        // The built-in scripts each run a Lua state of their own (MiBs per player) for
        // overlays and profiles that a player without video never uses.
        {"load-stats-overlay", "no"}, {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"idle", "yes"},        {"keep-open", "yes"},
        {"pause", "yes"},       {"resume-playback", "no"},
        {"audio-fallback-to-null", "yes"},
    };
    // If an option is refused, the exception unwinds through the handle, which destroys the
    // half-configured player.
    for (const auto& [name, value] : options) set_option(h.get(), name, value);
    if (output_is_null()) set_option(h.get(), "ao", "null");
    return h;
}

void initialize(mpv_handle* h) {
    if (int rc = mpv_initialize(h); rc < 0)
        throw AudioError(no_player, std::string("mpv initialisation: ") + mpv_error_string(rc));
}

void deliver_only(mpv_handle* h, std::initializer_list<int> event_ids) {
    // Starts above MPV_EVENT_SHUTDOWN, which therefore still arrives and can end the channel's
    // worker loop.
    for (int id = MPV_EVENT_LOG_MESSAGE; id <= MPV_EVENT_HOOK; ++id) {
        if (std::find(event_ids.begin(), event_ids.end(), id) == event_ids.end())
            mpv_request_event(h, static_cast<mpv_event_id>(id), 0);
    }
}

std::string local_path(const std::filesystem::path& file) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing
    // filesystem_error.
    if (!std::filesystem::is_regular_file(file, ec))
        throw AudioError(file_not_found, "no such file: " + file.string());
    return std::filesystem::absolute(file, ec).string();
}

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

bool flag(mpv_handle* h, const char* name) {
    int v = 0;
    mpv_get_property(h, name, MPV_FORMAT_FLAG, &v);
    return v != 0;
}

int set_flag(mpv_handle* h, const char* name, bool value) {
    // MPV_FORMAT_FLAG reads an int through the pointer, so a bool's address would not do.
    int v = value;
    return mpv_set_property(h, name, MPV_FORMAT_FLAG, &v);
}

double volume_property(double level) {
    // The cube root undoes mpv's cubing: level 1 gives 100, 0.125 gives 50 and 2 about 126. NaN is
    // replaced first because clamp would let it through; it becomes silence.
    return 100 * std::cbrt(std::clamp(finite_or(level, 0), 0.0, Stream::max_volume));
}

double level_of_volume_property(double volume) { return std::pow(volume / 100, 3); }

}  // namespace player

}  // namespace quillet::audio
