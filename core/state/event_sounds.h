// The short sounds that mark events ("ding.ogg", "favorite.ogg", "close.ogg", ...),
// on two long-lived channels: cues at full volume, and sounds at a chosen volume
// (the introduction). A new sound on a channel stops the one it plays.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace quillet::audio {
class OneShotChannel;
class Stream;
}

namespace quillet {

class event_sounds {
public:
    event_sounds();
    ~event_sounds();

    // A shipped sound by file name; one that cannot be found or played is logged and skipped.
    void play_cue(const std::string& file);
    void play_at_volume(const std::string& file, double volume);
    // Waits at most `limit` for the cue channel to fall quiet.
    void wait_for_cue(std::chrono::milliseconds limit);

private:
    std::unique_ptr<audio::OneShotChannel> cues_, sounds_;
    std::shared_ptr<audio::Stream> last_cue_;
};

}  // namespace quillet
