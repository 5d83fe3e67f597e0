/*
 * Opens an internet stream, moves it to the saved position and hands back an outcome that holds
 * either the stream or an error. open_stream_at does the opening, move_to_saved_position the
 * seeking, and open_failure_text turns an error code into the user's sentence.
 */
#include "core/player/stream_opener.h"

#include "core/net/browser_headers.h"
#include "core/player/player_controls.h"

#include <chrono>

namespace quillet::player {

std::string open_failure_text(int audio_error_code) {
    if (audio_error_code == audio::timed_out || audio_error_code == audio::load_failed)
        return "I got a timeout error. This could be connection related but maybe try again in a minute just to be sure!";
    return "We can't seem to stream that right now.";
}

void move_to_saved_position(audio::Stream& stream, const saved_position& saved) {
    // Each seek has its own guard, so a resume point the stream refuses does not stop the share
    // from being tried. When both succeed, the share decides the position, since it comes last.
    if (saved.resume_bytes) unless_refused([&] { stream.seek_bytes(*saved.resume_bytes); });
    if (saved.played_percent) unless_refused([&] {
        const double length = stream.length_seconds();
        // Without a positive length a share has no byte position, so the stream stays where the
        // first seek left it.
        if (length > 0) stream.seek_bytes(share_position_bytes(length, *saved.played_percent));
    });
}

stream_outcome open_stream_at(const std::string& address, int timeout_ms, const saved_position& saved) {
    stream_outcome done;
    const auto start = std::chrono::steady_clock::now();
    try {
        done.stream = audio::Stream::open_url(address, net::browser_headers(), timeout_ms);
        move_to_saved_position(*done.stream, saved);
    } catch (const audio::AudioError& e) {
        done = {nullptr, e.code(), e.what()};
    } catch (const std::exception& e) {
        done = {nullptr, audio::load_failed, e.what()};
    }
    // A server that sends nothing leaves the decoder with nothing to recognise: that is a time-out too.
    if (!done.stream && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_ms))
        done.error_code = audio::timed_out;
    return done;
}

}  // namespace quillet::player
