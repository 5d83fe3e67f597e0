#include "audio/audio.h"
#include "audio/player.h"

#include <mpv/client.h>
#include <pthread.h>

#include <charconv>
#include <cstring>

namespace quillet::audio {

namespace {

// mpv numbers playlist entries from 1.
constexpr int64_t no_entry = -1;

mpv_node string_node(const char* s) {
    mpv_node n;
    n.format = MPV_FORMAT_STRING;
    n.u.string = const_cast<char*>(s);
    return n;
}

mpv_node map_node(mpv_node_list& list) {
    mpv_node n;
    n.format = MPV_FORMAT_NODE_MAP;
    n.u.list = &list;
    return n;
}

int64_t playlist_entry_of(const mpv_node& result) {
    if (result.format != MPV_FORMAT_NODE_MAP) return no_entry;
    for (int i = 0; i < result.u.list->num; ++i) {
        const mpv_node& value = result.u.list->values[i];
        if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 && value.format == MPV_FORMAT_INT64)
            return value.u.int64;
    }
    return no_entry;
}

// Loads the file in place of the current one. The volume goes with the file, so the
// old sound is never heard at the new level. Returns the playlist entry it became.
int64_t load(mpv_handle* h, const std::string& path, double volume) {
    char level[32];
    *std::to_chars(level, level + sizeof level - 1, player::volume_property(volume)).ptr = '\0';
    char* option_keys[] = {const_cast<char*>("volume")};
    mpv_node option_values[] = {string_node(level)};
    mpv_node_list options{1, option_values, option_keys};
    // Named arguments: the position of "options" differs between mpv versions.
    char* keys[] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                    const_cast<char*>("options")};
    mpv_node values[] = {string_node("loadfile"), string_node(path.c_str()), string_node("replace"),
                         map_node(options)};
    mpv_node_list arguments{4, values, keys};
    mpv_node command = map_node(arguments);
    mpv_node result;
    if (mpv_command_node(h, &command, &result) < 0) return no_entry;
    const auto entry = playlist_entry_of(result);
    mpv_free_node_contents(&result);
    return entry;
}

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
        // Each sound starts as soon as it is loaded, and the player goes idle after it.
        player::set_option(h.get(), "pause", "no");
        player::set_option(h.get(), "keep-open", "no");
        player::initialize(h.get());
    } catch (const AudioError&) {
        give_up();
        return;
    }
    player::deliver_only(h.get(), {MPV_EVENT_END_FILE});
    std::stop_callback wake_on_stop(stop, [handle = h.get()] { mpv_wakeup(handle); });
    attach(h.get());

    int64_t current = no_entry;
    while (!stop.stop_requested()) {
        if (auto request = take_request()) {
            current = load(h.get(), request->path, request->volume);
            if (current == no_entry) settle();
        }
        const mpv_event* event = mpv_wait_event(h.get(), -1);
        if (event->event_id == MPV_EVENT_SHUTDOWN) break;
        if (event->event_id != MPV_EVENT_END_FILE) continue;
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        if (end->playlist_entry_id != current) continue;  // a sound that was replaced
        // A playlist would go on to the files or addresses it names; a cue is one file.
        if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            const char* cmd[] = {"stop", nullptr};
            mpv_command(h.get(), cmd);
        }
        current = no_entry;
        settle();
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
