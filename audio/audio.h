// Playback of episodes and event sounds over libmpv.
//
// Positions are also offered in bytes of a fixed 44.1 kHz 16-bit stereo layout, so
// that saved resume points and slider arithmetic do not depend on the file's format.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct mpv_handle;

namespace quillet::audio {

constexpr int64_t bytes_per_second = 44100 * 2 * 2;

double bytes_to_seconds(int64_t bytes);
// Rounded down to a whole sample frame.
int64_t seconds_to_bytes(double seconds);

enum ErrorCode : int {
    file_not_found = 1,  // a local file that does not exist or cannot be read
    unsupported = 2,     // nothing playable in it
    load_failed = 3,     // network or decoder error while opening
    timed_out = 4,       // no answer within the time allowed
    bad_address = 5,     // not http(s), or control characters in address or headers
    no_player = 6,       // libmpv could not be set up
    command_failed = 7,  // a call on an open stream was refused
};

class AudioError : public std::runtime_error {
public:
    AudioError(int code, const std::string& what);
    int code() const noexcept { return code_; }

private:
    int code_;
};

struct init_options {
    // Never open a sound device (tests; the environment QUILLET_AUDIO_NULL=1 does the same).
    bool null_output = false;
};

// Process-wide set-up; call once at start, before other threads exist. Streams opened
// before it use the defaults. Without a usable sound device, streams play silently.
// Throws AudioError(no_player) when libmpv cannot make a player at all.
void init(const init_options& options);

// True when no sound device is ever opened: init's null_output, or QUILLET_AUDIO_NULL=1.
bool output_is_null();

struct Chapter {
    std::string title;
    double start_seconds = 0;
};

// One opened file or internet stream, paused at its start until play().
// Calls may come from one controlling thread and one polling thread at the same time.
class Stream {
    struct Private {};

public:
    // Highest level given to set_volume: twice the normal amplitude.
    static constexpr double max_volume = 2.0;

    static std::shared_ptr<Stream> open_file(const std::filesystem::path& file);
    // Only http and https; the headers go with every request of the stream.
    static std::shared_ptr<Stream> open_url(const std::string& url,
                                            const std::vector<std::pair<std::string, std::string>>& headers,
                                            int network_timeout_ms);

    Stream(Private, mpv_handle* mpv, std::string source, std::chrono::milliseconds wait_limit, bool from_network);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // After the end, play() starts again from the beginning; after a broken connection it
    // connects again and goes on where it stopped.
    void play();
    void pause();
    // Pause and go back to the start.
    void stop();
    bool playing() const;
    // Reached the end, or the stream broke off; nothing more will play without a seek.
    bool ended() const;
    // An internet stream whose connection ended before its length, and could not be
    // made again; its position stays where it stopped.
    bool broke_off() const;

    // At the end, the whole length.
    double position_seconds() const;
    // 0 while the length is unknown (a live stream). After a break it stays as it was
    // while the address loads again, and when that fails.
    double length_seconds() const;
    int64_t position_bytes() const;
    int64_t length_bytes() const;
    // Exact seeks, clamped to the stream; throws AudioError when the stream refuses.
    void seek_seconds(double seconds);
    void seek_bytes(int64_t bytes);

    // Linear amplitude: 0 silent, 1 normal, up to max_volume amplified; clamped.
    void set_volume(double level);
    double volume() const;
    // Change of speed in percent (+50 is 1.5 times, -50 half speed); the pitch is kept.
    void set_tempo(double percent);

    // The file path or the address the stream was opened with.
    const std::string& source() const { return source_; }
    std::vector<Chapter> chapters() const;

private:
    mpv_handle* mpv_;
    std::string source_;
    std::chrono::milliseconds wait_limit_;
    bool from_network_;
    std::mutex seek_mutex_;

    double time_pos() const;
    bool eof_reached() const;
    bool stopped_short() const;
    void reload_at(double seconds);
    // The last reload after a break: where it began and the length known before it.
    struct Reload {
        double from;
        double length;
    };
    std::optional<Reload> reload_;
    std::atomic<double> seek_floor_{0};  // the target of the last exact seek

    bool flag(const char* name) const;
    // Nothing while mpv cannot tell it (no file loaded yet); number() reads that as 0.
    std::optional<double> readable_number(const char* name) const;
    double number(const char* name) const;
    void set_flag(const char* name, bool value);
    void set_number(const char* name, double value);
};

// A channel for short event sounds (cues), which are mostly started on the window
// thread. Opening a player per cue costs tens of milliseconds there, so the channel
// keeps one player for its whole life, run by a thread of its own; play() only checks
// that the file exists and hands over the newest request. Requests that arrive faster
// than the player starts them are merged: only the newest one is heard.
// Each file is opened once and stays open in the player: opening costs milliseconds of
// CPU (the demuxer's probe alone clears 10 MiB), playing it again is a seek.
// Safe to use from several threads. Without a sound device it plays silently.
class EventSoundChannel {
public:
    // The player is made in the background, so even the first play() returns at once.
    EventSoundChannel();
    EventSoundChannel(const EventSoundChannel&) = delete;
    EventSoundChannel& operator=(const EventSoundChannel&) = delete;

    // Starts the file in place of the sound the channel holds, at a level as in
    // Stream::set_volume. A missing file throws AudioError(file_not_found) and changes
    // nothing; a file that cannot be decoded is not waited for: the channel goes quiet.
    void play(const std::filesystem::path& file, double volume = 1.0);
    // From play() until that sound has ended or failed to load.
    bool playing() const;
    // True when the channel went quiet within the limit.
    bool wait_until_quiet(std::chrono::milliseconds limit) const;

private:
    struct Request {
        std::string path;
        double volume;
    };

    void run(const std::stop_token& stop);
    void attach(mpv_handle* handle);
    std::optional<Request> take_request();
    void settle();
    void give_up();

    mutable std::mutex mutex_;
    mutable std::condition_variable quiet_;
    mpv_handle* player_ = nullptr;  // while the worker has one; only woken from outside
    bool player_lost_ = false;      // none could be made, or it shut down: plays are dropped
    std::optional<Request> pending_;
    bool playing_ = false;
    // Last, so that it starts after the rest exists; its destructor stops the worker,
    // which ends the player.
    std::jthread worker_;
};

}  // namespace quillet::audio
