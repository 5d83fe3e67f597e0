// Opening an episode for the player, and an internet stream on a worker: a server
// that never answers holds a worker, not the window.
#pragma once

#include "audio/audio.h"

#include <memory>
#include <optional>
#include <string>

namespace quillet::player {

// Runs a call on a stream whose refusal (a seek beyond the end, say) leaves the stream as it was.
template <class Fn>
void unless_refused(Fn&& audio_call) {
    try {
        audio_call();
    } catch (const audio::AudioError&) {
    }
}

// Where a freshly opened episode starts: its resume point (bytes), then the share played
// earlier in this run, which needs a known length. Positions the stream refuses are skipped.
struct saved_position {
    std::optional<long long> resume_bytes;
    std::optional<double> played_percent;
};
void move_to_saved_position(audio::Stream& stream, const saved_position& saved);

// What the user is told when an episode cannot be opened: a time-out or a connection
// that failed suggests trying again; anything else cannot be played.
std::string open_failure_text(int audio_error_code);

struct stream_outcome {
    std::shared_ptr<audio::Stream> stream;  // null when it could not be opened
    int error_code = 0;                     // an audio::ErrorCode then
    std::string error;
};

// Opens the address with the browser-like headers at the saved position. It waits on
// the server, so it runs on a worker.
stream_outcome open_stream_at(const std::string& address, int timeout_ms, const saved_position& saved);

}  // namespace quillet::player
