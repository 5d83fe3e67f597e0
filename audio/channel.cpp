#include "audio/audio.h"

namespace quillet::audio {

std::shared_ptr<Stream> OneShotChannel::play(const std::filesystem::path& file, double volume) {
    std::lock_guard lock(mutex_);
    if (auto old = std::exchange(current_, nullptr)) old->stop();
    auto sound = Stream::open_file(file);
    sound->set_volume(volume);
    sound->play();
    current_ = sound;
    return sound;
}

}  // namespace quillet::audio
