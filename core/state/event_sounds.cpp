#include "core/state/event_sounds.h"

#include "audio/audio.h"
#include "core/state/error_log.h"
#include "platform/paths.h"

#include <thread>

namespace quillet {

namespace {
std::shared_ptr<audio::Stream> play_on(audio::OneShotChannel& channel, const std::string& file, double volume) {
    try {
        const auto path = platform::find_data_file(file);
        if (!path) throw audio::AudioError(audio::file_not_found, "The sound file " + file + " could not be found.");
        return channel.play(*path, volume);
    } catch (const std::exception& e) {
        error_log::record("ERROR", e.what());
        return nullptr;
    }
}
}  // namespace

event_sounds::event_sounds()
    : cues_(std::make_unique<audio::OneShotChannel>()), sounds_(std::make_unique<audio::OneShotChannel>()) {}

event_sounds::~event_sounds() = default;

void event_sounds::play_cue(const std::string& file) { last_cue_ = play_on(*cues_, file, 1.0); }

void event_sounds::play_at_volume(const std::string& file, double volume) { play_on(*sounds_, file, volume); }

void event_sounds::wait_for_cue(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (last_cue_ && last_cue_->playing() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace quillet
