#include "audio/audio.h"
#include "audio/player.h"

#include <mpv/client.h>
#include <pthread.h>

#include <cstring>
#include <map>

namespace quillet::audio {

namespace {

// mpv numbers playlist entries from 1.
constexpr int64_t no_entry = -1;
// keep-open ends a sound by pausing the player, which sends no event: a sound under
// way is looked at this often.
constexpr double end_poll_seconds = 0.025;

int64_t playlist_entry_of(const mpv_node& result) {
    if (result.format != MPV_FORMAT_NODE_MAP) return no_entry;
    for (int i = 0; i < result.u.list->num; ++i) {
        const mpv_node& value = result.u.list->values[i];
        if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 && value.format == MPV_FORMAT_INT64)
            return value.u.int64;
    }
    return no_entry;
}

// Loads the file in place of the current one; returns the playlist entry it became.
int64_t load(mpv_handle* h, const std::string& path) {
    const char* cmd[] = {"loadfile", path.c_str(), nullptr};
    mpv_node result;
    if (mpv_command_ret(h, cmd, &result) < 0) return no_entry;
    const auto entry = playlist_entry_of(result);
    mpv_free_node_contents(&result);
    return entry;
}

bool set_flag(mpv_handle* h, const char* name, bool value) { return player::set_flag(h, name, value) >= 0; }

bool set_int(mpv_handle* h, const char* name, int64_t value) {
    return mpv_set_property(h, name, MPV_FORMAT_INT64, &value) >= 0;
}

bool set_volume(mpv_handle* h, double level) {
    double volume = player::volume_property(level);
    return mpv_set_property(h, "volume", MPV_FORMAT_DOUBLE, &volume) >= 0;
}

std::optional<int64_t> selected_track(mpv_handle* h) {
    int64_t id = 0;
    if (mpv_get_property(h, "aid", MPV_FORMAT_INT64, &id) < 0) return std::nullopt;
    return id;
}

// The player side of a channel, for its worker thread only. The first file played
// becomes the player's file and every later one an audio track added to it; a sound
// starts by selecting its track and seeking to the start. keep-open holds the file,
// paused, at the end of each sound.
class Sounds {
public:
    explicit Sounds(mpv_handle* h) : h_(h) {}

    // False when the file cannot be started; nothing sounds then.
    bool start(const std::string& path, double volume) {
        sounding_ = entry_ == no_entry ? open(path, volume) : replay(path, volume);
        return sounding_;
    }
    // The player's file takes no other sound until it is loaded or has failed.
    bool opening() const { return !opening_.empty(); }
    bool sounding() const { return sounding_; }

    // True once, when the sound started last has ended or failed to load.
    bool over_after(const mpv_event& event) {
        if (event.event_id == MPV_EVENT_FILE_LOADED && opening()) {
            if (const auto track = selected_track(h_)) tracks_.emplace(opening_, *track);
            opening_.clear();
        }
        if (event.event_id == MPV_EVENT_END_FILE) return file_ended(*static_cast<const mpv_event_end_file*>(event.data));
        if (!sounding_ || opening() || !paused()) return false;
        sounding_ = false;
        return true;
    }

private:
    bool open(const std::string& path, double volume) {
        if (!set_volume(h_, volume)) return false;
        entry_ = load(h_, path);
        if (entry_ == no_entry) return false;
        opening_ = path;
        return set_flag(h_, "pause", false);
    }

    // Paused first, so that neither the sound under way nor the new one is heard
    // while the track and the level change.
    bool replay(const std::string& path, double volume) {
        if (!set_flag(h_, "pause", true)) return false;
        const auto track = track_of(path);
        const char* seek[] = {"seek", "0", "absolute+exact", nullptr};
        return track && set_int(h_, "aid", *track) && set_volume(h_, volume) && mpv_command(h_, seek) >= 0 &&
               set_flag(h_, "pause", false);
    }

    std::optional<int64_t> track_of(const std::string& path) {
        if (const auto it = tracks_.find(path); it != tracks_.end()) return it->second;
        const char* add[] = {"audio-add", path.c_str(), "select", nullptr};
        if (mpv_command(h_, add) < 0) return std::nullopt;
        const auto track = selected_track(h_);
        if (track) tracks_.emplace(path, *track);
        return track;
    }

    // The player's file failed to load or was a playlist; the tracks went with it.
    bool file_ended(const mpv_event_end_file& end) {
        if (end.playlist_entry_id != entry_) return false;
        // A playlist would go on to the files or addresses it names; a cue is one file.
        if (end.reason == MPV_END_FILE_REASON_REDIRECT) {
            const char* cmd[] = {"stop", nullptr};
            mpv_command(h_, cmd);
        }
        entry_ = no_entry;
        opening_.clear();
        tracks_.clear();
        return std::exchange(sounding_, false);
    }

    bool paused() const { return player::flag(h_, "pause"); }

    mpv_handle* h_;
    std::map<std::string, int64_t> tracks_;  // by file path
    int64_t entry_ = no_entry;               // the playlist entry of the player's file
    std::string opening_;                    // the player's file, until it is loaded
    bool sounding_ = false;
};

}  // namespace

EventSoundChannel::EventSoundChannel() : worker_([this](std::stop_token stop) { run(stop); }) {}

void EventSoundChannel::play(const std::filesystem::path& file, double volume) {
    Request request{player::local_path(file), volume};
    std::lock_guard lock(mutex_);
    if (player_lost_) return;
    pending_ = std::move(request);
    playing_ = true;
    if (player_) mpv_wakeup(player_);
}

bool EventSoundChannel::playing() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

bool EventSoundChannel::wait_until_quiet(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return quiet_.wait_for(lock, limit, [this] { return !playing_; });
}

void EventSoundChannel::run(const std::stop_token& stop) {
    pthread_setname_np(pthread_self(), "event-sounds");
    player::Handle h;
    try {
        h = player::create();
        player::initialize(h.get());
    } catch (const AudioError&) {
        give_up();
        return;
    }
    player::deliver_only(h.get(), {MPV_EVENT_FILE_LOADED, MPV_EVENT_END_FILE});
    std::stop_callback wake_on_stop(stop, [handle = h.get()] { mpv_wakeup(handle); });
    attach(h.get());

    Sounds sounds(h.get());
    while (!stop.stop_requested()) {
        if (!sounds.opening()) {
            if (auto request = take_request(); request && !sounds.start(request->path, request->volume)) settle();
        }
        const mpv_event* event = mpv_wait_event(h.get(), sounds.sounding() ? end_poll_seconds : -1);
        if (event->event_id == MPV_EVENT_SHUTDOWN) break;
        if (sounds.over_after(*event)) settle();
    }
    give_up();
}

void EventSoundChannel::attach(mpv_handle* handle) {
    std::lock_guard lock(mutex_);
    player_ = handle;
}

std::optional<EventSoundChannel::Request> EventSoundChannel::take_request() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, std::nullopt);
}

// The current sound is over; quiet unless a newer one waits to be loaded.
void EventSoundChannel::settle() {
    {
        std::lock_guard lock(mutex_);
        if (!pending_) playing_ = false;
    }
    quiet_.notify_all();
}

void EventSoundChannel::give_up() {
    {
        std::lock_guard lock(mutex_);
        player_ = nullptr;
        player_lost_ = true;
        pending_.reset();
        playing_ = false;
    }
    quiet_.notify_all();
}

}  // namespace quillet::audio
