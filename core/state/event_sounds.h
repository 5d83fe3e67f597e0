// The short sounds that mark events ("ding.ogg", "favorite.ogg", "close.ogg", ...),
// on two long-lived channels: cues at full volume, and sounds at a chosen volume
// (the introduction). A new sound on a channel stops the one it plays.
// With the null audio output nothing is played: the sound is still looked up, so a
// missing one is logged as always, but no player is made.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace quillet::audio {
class EventSoundChannel;
}

namespace quillet {

// The channels are made on first use, after the audio layer has been set up.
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
    // None with the null audio output.
    audio::EventSoundChannel* channel(std::unique_ptr<audio::EventSoundChannel>& slot);
    void play_on(std::unique_ptr<audio::EventSoundChannel>& slot, const std::string& file, double volume);

    std::mutex mu_;
    std::unique_ptr<audio::EventSoundChannel> cues_, sounds_;
};

}  // namespace quillet
