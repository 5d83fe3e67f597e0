#include "audio/audio.h"
#include "audio/player.h"

#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstring>

namespace quillet::audio {

namespace {

// How long a local file may take to open; decoders answer in milliseconds.
constexpr auto file_open_limit = std::chrono::seconds(10);
// Beyond the network time-out itself, for the connection set-up and the demuxer probe.
constexpr auto url_open_margin = std::chrono::seconds(5);

// mpv stops a little short of the length it reckons (the encoder's padding); a stream
// that stops further from it was cut off.
constexpr double end_slack_seconds = 1.0;

// mpv keeps the pitch between these speeds; outside them it mutes.
constexpr double min_speed = 0.25;
constexpr double max_speed = 4.0;

int code_for(int mpv_error) {
    switch (mpv_error) {
        case MPV_ERROR_UNKNOWN_FORMAT:
        case MPV_ERROR_NOTHING_TO_PLAY:
        case MPV_ERROR_UNSUPPORTED: return unsupported;
        default: return load_failed;
    }
}

using Deadline = std::chrono::steady_clock::time_point;

// Waits for the wanted event; the end of the file (other than a playlist redirect) fails.
void await(mpv_handle* h, mpv_event_id wanted, Deadline deadline, const std::string& what) {
    for (;;) {
        const auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) throw AudioError(timed_out, "no answer: " + what);
        const mpv_event* ev = mpv_wait_event(h, left);
        if (ev->event_id == wanted) return;
        if (ev->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<const mpv_event_end_file*>(ev->data);
            // A playlist's redirect, or the file that a new load replaces.
            if (end->reason == MPV_END_FILE_REASON_REDIRECT || end->reason == MPV_END_FILE_REASON_STOP) continue;
            const int err = end->reason == MPV_END_FILE_REASON_ERROR ? end->error : MPV_ERROR_NOTHING_TO_PLAY;
            throw AudioError(code_for(err), what + ": " + mpv_error_string(err));
        }
    }
}

// Loads the target and waits until it is ready to play. From then on only the events
// that a seek waits for are delivered.
void load(mpv_handle* h, const std::string& target, std::chrono::milliseconds limit) {
    const char* cmd[] = {"loadfile", target.c_str(), nullptr};
    if (int rc = mpv_command(h, cmd); rc < 0)
        throw AudioError(load_failed, "cannot load " + target + ": " + mpv_error_string(rc));
    const Deadline deadline = std::chrono::steady_clock::now() + limit;
    await(h, MPV_EVENT_FILE_LOADED, deadline, "opening " + target);
    await(h, MPV_EVENT_PLAYBACK_RESTART, deadline, "opening " + target);
    player::deliver_only(h, {MPV_EVENT_PLAYBACK_RESTART, MPV_EVENT_END_FILE});
}

bool has_control_char(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

bool is_http(const std::string& url) {
    auto starts = [&](const char* p) {
        const size_t n = std::strlen(p);
        return url.size() > n && std::equal(p, p + n, url.begin(),
                                            [](char a, char b) { return a == std::tolower((unsigned char)b); });
    };
    return starts("http://") || starts("https://");
}

bool same_name(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::tolower((unsigned char)x) == y; });
}

// FFmpeg cannot decode brotli or gzip bodies, so the stream always asks for identity.
// mpv sends its own User-Agent, so a caller's one replaces that option instead.
void set_headers(mpv_handle* h, const std::vector<std::pair<std::string, std::string>>& headers) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : headers) {
        if (name.empty() || has_control_char(name) || has_control_char(value) || name.find(':') != std::string::npos)
            throw AudioError(bad_address, "invalid request header: " + name);
        if (same_name(name, "accept-encoding")) continue;
        if (same_name(name, "user-agent"))
            player::set_option(h, "user-agent", value.c_str());
        else
            lines.push_back(name + ": " + value);
    }
    lines.push_back("Accept-Encoding: identity");

    std::vector<mpv_node> items(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = lines[i].data();
    }
    mpv_node_list list{static_cast<int>(items.size()), items.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    if (int rc = mpv_set_option(h, "http-header-fields", MPV_FORMAT_NODE, &node); rc < 0)
        throw AudioError(no_player, std::string("mpv option http-header-fields: ") + mpv_error_string(rc));
}

}  // namespace

AudioError::AudioError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}

double bytes_to_seconds(int64_t bytes) { return static_cast<double>(bytes) / bytes_per_second; }

int64_t seconds_to_bytes(double seconds) {
    return static_cast<int64_t>(std::floor(player::finite_or(seconds, 0) * 44100)) * 4;
}

std::shared_ptr<Stream> Stream::open_file(const std::filesystem::path& file) {
    const std::string path = player::local_path(file);
    auto h = player::create();
    player::initialize(h.get());
    load(h.get(), path, file_open_limit);
    return std::make_shared<Stream>(Private{}, h.release(), file.string(), file_open_limit, false);
}

std::shared_ptr<Stream> Stream::open_url(const std::string& url,
                                         const std::vector<std::pair<std::string, std::string>>& headers,
                                         int network_timeout_ms) {
    if (!is_http(url) || has_control_char(url)) throw AudioError(bad_address, "not an http(s) address: " + url);
    network_timeout_ms = std::max(network_timeout_ms, 1);
    auto h = player::create();
    set_headers(h.get(), headers);
    double timeout_s = network_timeout_ms / 1000.0;
    if (int rc = mpv_set_option(h.get(), "network-timeout", MPV_FORMAT_DOUBLE, &timeout_s); rc < 0)
        throw AudioError(no_player, std::string("mpv option network-timeout: ") + mpv_error_string(rc));
    // A connection that breaks is made again for about as long as a silent server is
    // waited for: FFmpeg waits 0, 1, 3, 7... seconds between tries, up to this many.
    const std::string reconnect = "reconnect_delay_max=" + std::to_string(network_timeout_ms / 2000);
    player::set_option(h.get(), "stream-lavf-o", reconnect.c_str());
    player::initialize(h.get());
    const auto limit = std::chrono::milliseconds(network_timeout_ms) + url_open_margin;
    load(h.get(), url, limit);
    return std::make_shared<Stream>(Private{}, h.release(), url, limit, true);
}

Stream::Stream(Private, mpv_handle* mpv, std::string source, std::chrono::milliseconds wait_limit, bool from_network)
    : mpv_(mpv), source_(std::move(source)), wait_limit_(wait_limit), from_network_(from_network) {}

Stream::~Stream() { mpv_terminate_destroy(mpv_); }

bool Stream::flag(const char* name) const { return player::flag(mpv_, name); }

std::optional<double> Stream::readable_number(const char* name) const {
    double v = 0;
    if (mpv_get_property(mpv_, name, MPV_FORMAT_DOUBLE, &v) < 0) return std::nullopt;
    return player::finite_or(v, 0);
}

double Stream::number(const char* name) const { return readable_number(name).value_or(0); }

void Stream::set_flag(const char* name, bool value) {
    if (int rc = player::set_flag(mpv_, name, value); rc < 0)
        throw AudioError(command_failed, std::string(name) + ": " + mpv_error_string(rc));
}

void Stream::set_number(const char* name, double value) {
    if (int rc = mpv_set_property(mpv_, name, MPV_FORMAT_DOUBLE, &value); rc < 0)
        throw AudioError(command_failed, std::string(name) + ": " + mpv_error_string(rc));
}

void Stream::play() {
    // After a break it connects again where it stopped. At the end (mpv flags it only
    // once it has tried to play past it) play starts over.
    const double length = length_seconds();
    if (broke_off()) reload_at(position_seconds());
    else if (eof_reached() || (length > 0 && position_seconds() >= length - 0.05)) seek_seconds(0);
    set_flag("pause", false);
}

void Stream::pause() { set_flag("pause", true); }

void Stream::stop() {
    pause();
    seek_seconds(0);
}

bool Stream::playing() const { return !flag("pause") && !ended(); }

bool Stream::ended() const { return eof_reached() || flag("idle-active"); }

bool Stream::broke_off() const {
    // A reload that found no server leaves the player idle, still short of the length.
    return from_network_ && (stopped_short() || (reload_ && flag("idle-active")));
}

bool Stream::eof_reached() const {
    // Just after a reload mpv still shows the end of the load it replaces; that load is
    // no longer in the playlist. Read first, so that the flag read next is the new load's.
    int64_t entry = -1;
    if (mpv_get_property(mpv_, "playlist-playing-pos", MPV_FORMAT_INT64, &entry) < 0 || entry < 0) return false;
    return flag("eof-reached");
}

// The output's buffer makes mpv read a little short of an exact seek's target, also
// while paused; nothing before that target plays.
double Stream::time_pos() const { return std::max(number("time-pos"), seek_floor_.load()); }

bool Stream::stopped_short() const {
    const double length = length_seconds();
    return eof_reached() && length > 0 && time_pos() < length - end_slack_seconds;
}

double Stream::position_seconds() const {
    // While the address loads again, or after it failed to, the episode stands where it broke off.
    if (reload_ && (!readable_number("time-pos") || flag("idle-active"))) return reload_->from;
    if (eof_reached() && !stopped_short()) return std::max(time_pos(), length_seconds());
    return time_pos();
}

double Stream::length_seconds() const {
    const double duration = std::max(number("duration"), 0.0);
    return duration == 0 && reload_ ? reload_->length : duration;
}

int64_t Stream::position_bytes() const { return seconds_to_bytes(position_seconds()); }

int64_t Stream::length_bytes() const { return seconds_to_bytes(length_seconds()); }

void Stream::seek_seconds(double seconds) {
    seconds = std::max(player::finite_or(seconds, 0), 0.0);
    if (const double length = length_seconds(); length > 0) seconds = std::min(seconds, length);
    const std::string target = std::to_string(seconds);
    const char* cmd[] = {"seek", target.c_str(), "absolute+exact", nullptr};
    // mpv seeks in the background; waiting for it makes the new position readable at once.
    std::lock_guard lock(seek_mutex_);
    while (mpv_wait_event(mpv_, 0)->event_id != MPV_EVENT_NONE) {
    }
    if (int rc = mpv_command(mpv_, cmd); rc < 0)
        throw AudioError(command_failed, std::string("seek: ") + mpv_error_string(rc));
    await(mpv_, MPV_EVENT_PLAYBACK_RESTART, std::chrono::steady_clock::now() + wait_limit_, "seek in " + source_);
    seek_floor_ = seconds;
}

// A seek would find the break in mpv's cache and take it for the end: only loading the
// address again asks the server once more. It loads in the background, so that a server
// that does not answer holds no one up; the position stays meanwhile.
void Stream::reload_at(double seconds) {
    const std::string start = "start=" + std::to_string(seconds);
    const char* cmd[] = {"loadfile", source_.c_str(), "replace", start.c_str(), nullptr};
    const double length = length_seconds();
    std::lock_guard lock(seek_mutex_);
    if (int rc = mpv_command(mpv_, cmd); rc < 0)
        throw AudioError(load_failed, "cannot load " + source_ + ": " + mpv_error_string(rc));
    reload_ = Reload{seconds, length};
}

void Stream::seek_bytes(int64_t bytes) { seek_seconds(bytes_to_seconds(bytes)); }

void Stream::set_volume(double level) { set_number("volume", player::volume_property(level)); }

double Stream::volume() const { return player::level_of_volume_property(number("volume")); }

void Stream::set_tempo(double percent) {
    set_number("speed", std::clamp(1 + player::finite_or(percent, 0) / 100, min_speed, max_speed));
}

std::vector<Chapter> Stream::chapters() const {
    std::vector<Chapter> result;
    mpv_node node;
    if (mpv_get_property(mpv_, "chapter-list", MPV_FORMAT_NODE, &node) < 0) return result;
    if (node.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < node.u.list->num; ++i) {
            const mpv_node& entry = node.u.list->values[i];
            if (entry.format != MPV_FORMAT_NODE_MAP) continue;
            Chapter c;
            for (int k = 0; k < entry.u.list->num; ++k) {
                const char* key = entry.u.list->keys[k];
                const mpv_node& v = entry.u.list->values[k];
                if (std::strcmp(key, "title") == 0 && v.format == MPV_FORMAT_STRING) c.title = v.u.string;
                if (std::strcmp(key, "time") == 0 && v.format == MPV_FORMAT_DOUBLE) c.start_seconds = v.u.double_;
            }
            result.push_back(std::move(c));
        }
    }
    mpv_free_node_contents(&node);
    return result;
}

}  // namespace quillet::audio
