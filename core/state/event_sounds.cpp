/*
 * Plays cues and other sounds through play_on, which turns a failure into a log record so that a
 * missing sound cannot stop its caller.
 */
#include "core/state/event_sounds.h"

#include "audio/audio.h"
#include "core/state/error_log.h"
#include "platform/paths.h"

namespace quillet {

event_sounds::event_sounds() = default;

// Defined here, where EventSoundChannel is a complete type, as unique_ptr needs to delete it.
event_sounds::~event_sounds() = default;

audio::EventSoundChannel* event_sounds::channel(std::unique_ptr<audio::EventSoundChannel>& slot) {
    if (audio::output_is_null()) return nullptr;
    // Two threads playing the first sound must not both make the channel. The pointer stays good
    // after unlocking because a filled slot is not replaced.
    std::lock_guard lock(mu_);
    if (!slot) slot = std::make_unique<audio::EventSoundChannel>();
    return slot.get();
}

void event_sounds::play_on(std::unique_ptr<audio::EventSoundChannel>& slot, const std::string& file, double volume) {
    try {
        const auto path = platform::find_data_file(file);
        if (!path) throw audio::AudioError(audio::file_not_found, "The sound file " + file + " could not be found.");
        if (auto* c = channel(slot)) c->play(*path, volume);
    } catch (const std::exception& e) {
        error_log::record("ERROR", e.what());
    }
}

void event_sounds::play_cue(const std::string& file) { play_on(cues_, file, 1.0); }

void event_sounds::play_at_volume(const std::string& file, double volume) { play_on(sounds_, file, volume); }

void event_sounds::wait_for_cue(std::chrono::milliseconds limit) {
    if (auto* c = channel(cues_)) c->wait_until_quiet(limit);
}

}  // namespace quillet
