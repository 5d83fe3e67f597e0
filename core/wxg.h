// The process-wide shared state, reachable as `g`: the persisted settings, the
// feed table, the recent-changes list and the run-time values every part of the
// program shares. Workers and the window thread meet only here, so every value
// that both touch is guarded: one mutex for the feed table, the recent list and
// the settings (walks take snapshots), atomics for flags.
#pragma once

#include "core/feedparser/parsed_feed.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quillet::audio {
class Stream;
class OneShotChannel;
}  // namespace quillet::audio

namespace quillet {

inline constexpr const char* kVersion = "3.8.2";

// Modifier flags as stored in the settings (the values of the original platform).
enum hotkey_modifier : unsigned { MOD_ALT = 1, MOD_CONTROL = 2, MOD_SHIFT = 4, MOD_WIN = 8 };
inline constexpr int VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;

struct hotkey_entry {
    unsigned modifiers = 0;
    int key = 0;
    std::array<bool, 4> boxes{};  // alt, control, shift, windows
    bool operator==(const hotkey_entry&) const = default;
};

struct recent_item {
    std::string text;      // channel title + ": " + newest entry title
    std::string feed_key;
    bool operator==(const recent_item&) const = default;
};

struct saved_stream_position {
    std::string source;  // file path, or the address when the stream has no file
    long long position = 0;
    bool operator==(const saved_stream_position&) const = default;
};

struct stream_cache_entry {
    std::string address;
    std::variant<std::shared_ptr<audio::Stream>, saved_stream_position> stream;
};

struct login_info {
    std::string user;
    std::string stored_password;  // protected form, or the older zlib form (base64) until the next save
};

struct played_file_entry {
    std::string source;
    double percent = 0;
};

// The running check of one feed; `done` turns true when it ends.
struct check_handle {
    std::string name;  // "Quillet rSS fetcher for " + the feed's name
    std::atomic<bool> done{false};
};

struct feed_record {
    std::string key;                           // the feed_key, stored under "0"
    std::shared_ptr<const parsed_feed> feed;   // null while not loaded
    long long checklimit = 7200;
    double last_check = 0;                     // when the next check is due
    bool unseen = false;
    std::optional<std::string> type;           // absent: 0 in records of older versions
    std::optional<std::string> last_ep;        // absent: 0
    std::optional<std::string> title;          // absent: 0
    std::string show_as;
    int status = 200;
    std::optional<login_info> login;
    std::shared_ptr<check_handle> thread;      // present only while a check runs
    std::vector<played_file_entry> files;
    std::string last_update;
    std::string last_update_msg;
    bool noupdate = false;
    ordered_json other;                        // stored keys this version does not know, kept

    bool checking() const { return thread && !thread->done.load(); }
};

// The feed table: records in the order they were added, guarded by the shared mutex.
class feed_table {
public:
    explicit feed_table(std::recursive_mutex& mu) : mu_(mu) {}

    bool contains(const std::string& key) const;
    std::optional<feed_record> get(const std::string& key) const;
    // Runs fn on the record under the lock; false when the key is gone.
    bool update(const std::string& key, const std::function<void(feed_record&)>& fn);
    // Files a record under its key: replaces one already filed there in place, else appends.
    void put(feed_record record);
    bool erase(const std::string& key);
    std::vector<feed_record> snapshot() const;
    // Visits every record in order under the lock, without copying; fn must not block.
    void for_each(const std::function<void(const feed_record&)>& fn) const;
    std::vector<std::string> keys() const;
    std::size_t size() const;
    void clear();

private:
    std::recursive_mutex& mu_;
    std::vector<std::string> order_;
    std::unordered_map<std::string, feed_record> records_;
};

struct settings {
    std::string feedupdated = "ding.ogg";
    std::string feedchecked = "none";
    long long checklimit = 7200;
    std::string savepath;
    std::optional<std::string> userkey;    // protected form only
    std::optional<std::string> usertoken;  // protected form only
    bool play_intro = true;
    bool play_outrow = true;
    double volume = 100;
    bool playdfinish = true;
    long long stored_recent = 20;
    std::vector<recent_item> recentlist;
    std::string windows_notes = "Never.";
    bool autoplay = false;
    bool startmax = false;
    bool glk = false;
    std::vector<hotkey_entry> gkeys;
    double boosted_volume = 0;
    std::vector<stream_cache_entry> streams;
    bool compressed = false;
};

// Hooks through which the core reaches the desktop without depending on the window toolkit.
struct desktop_hooks {
    std::function<void(const std::string& caption, const std::string& text)> warn;
    std::function<bool(const std::string& caption, const std::string& text)> ask_yes_no;
    // Shows a desktop notification; called from worker threads, must hand over to the window thread.
    std::function<void(const std::string& title, const std::string& text, const std::string& link)> notify;
};

class shared_state {
public:
    shared_state();
    ~shared_state();

    // Every value back to its default (creation step 1). Keeps the sound channels.
    void reset_defaults();

    // Guards feeds, the settings (recentlist among them) and the record fields checks write.
    mutable std::recursive_mutex mu;
    feed_table feeds{mu};
    settings s;

    std::string version = kVersion;
    int portable = 0;
    std::filesystem::path settingspath;
    std::atomic<int> refresh{0};
    std::vector<std::string> categories;
    std::string downloadsound = "tada.ogg";
    ordered_json infotable = ordered_json::object();  // of the one feed whose table is loaded; under mu
    std::filesystem::path debug, pidfile, checkfile;
    std::atomic<int> live_workers{0};  // worker threads the program has started and that still run
    desktop_hooks hooks;

    // Event sounds: the first channel (`play`) and the second (`play2`).
    std::shared_ptr<audio::Stream> play(const std::string& file);
    std::shared_ptr<audio::Stream> play2(const std::string& file, double volume = 0.5);

    // Locked copies for readers on other threads.
    settings settings_copy() const;
    template <class T>
    T setting(T settings::*field) const {
        std::lock_guard lock(mu);
        return s.*field;
    }
    template <class Fn>
    auto with_settings(Fn&& fn) {
        std::lock_guard lock(mu);
        return fn(s);
    }

private:
    audio::OneShotChannel& channel(std::unique_ptr<audio::OneShotChannel>& slot);
    std::mutex channels_mu_;
    std::unique_ptr<audio::OneShotChannel> handle2_, handle3_;
};

extern shared_state g;

// Starts a background worker that does not keep the process alive and is counted in
// `g.live_workers` while it runs. Exceptions never leave the worker.
void start_worker(const std::string& name, std::function<void()> body);

// The documents folder and the default save path under it.
std::filesystem::path default_savepath();

// Stands in for a toolkit event when a handler that reads an event's text is called directly.
class fake_event {
public:
    explicit fake_event(std::string text) : text_(std::move(text)) {}
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

// The placeholder for a feed that cannot be parsed: status 404, malformed, nothing else.
std::shared_ptr<const parsed_feed> failed_feed2();

}  // namespace quillet
