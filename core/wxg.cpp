/*
 * Holds the single shared_state and the operations on it. The feed table keeps records in a map
 * and their order in a vector, both changed together under the mutex it borrows from shared_state.
 * That mutex is recursive, so code already holding g.mu can call the table. Sound channels have a
 * mutex of their own, and background workers are tied to the state only by a counter.
 */
#include "core/wxg.h"

#include "audio/audio.h"
#include "platform/paths.h"

#include <algorithm>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace quillet {

shared_state g;

std::filesystem::path default_savepath() { return platform::documents_dir() / "rss data"; }

// ---- feed table

bool feed_table::contains(const std::string& key) const {
    std::lock_guard lock(mu_);
    return records_.count(key) > 0;
}

// Returns a copy that stays valid after the lock is gone; changes to it reach the table only
// through update or put.
std::optional<feed_record> feed_table::get(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = records_.find(key);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

// fn works on the stored record itself. It must leave record.key alone, and must not erase this
// key, which would destroy the record under it: the recursive mutex does not stop such a call.
bool feed_table::update(const std::string& key, const std::function<void(feed_record&)>& fn) {
    std::lock_guard lock(mu_);
    auto it = records_.find(key);
    if (it == records_.end()) return false;
    fn(it->second);
    return true;
}

void feed_table::put(feed_record record) {
    std::lock_guard lock(mu_);
    // Copied first, because the move below empties record.key.
    std::string key = record.key;
    if (!records_.count(key)) order_.push_back(key);
    records_[key] = std::move(record);
}

bool feed_table::erase(const std::string& key) {
    std::lock_guard lock(mu_);
    if (!records_.erase(key)) return false;
    // Each key in records_ stands exactly once in order_, so find succeeds here and at() in the
    // walks does not throw.
    order_.erase(std::find(order_.begin(), order_.end(), key));
    return true;
}

std::vector<feed_record> feed_table::snapshot() const {
    std::lock_guard lock(mu_);
    std::vector<feed_record> out;
    out.reserve(order_.size());
    // The copies share the parsed feed and the check handle through their pointers.
    for (const auto& k : order_) out.push_back(records_.at(k));
    return out;
}

void feed_table::for_each(const std::function<void(const feed_record&)>& fn) const {
    std::lock_guard lock(mu_);
    // fn must not add or erase records, which would invalidate this loop's iterator.
    for (const auto& k : order_) fn(records_.at(k));
}

std::vector<std::string> feed_table::keys() const {
    std::lock_guard lock(mu_);
    return order_;
}

std::size_t feed_table::size() const {
    std::lock_guard lock(mu_);
    return order_.size();
}

void feed_table::clear() {
    std::lock_guard lock(mu_);
    order_.clear();
    records_.clear();
}

// ---- shared state

shared_state::shared_state() = default;
// Defined here because destroying the channel pointers needs the full OneShotChannel type, which
// the header only declares.
shared_state::~shared_state() = default;

void shared_state::reset_defaults() {
    std::lock_guard lock(mu);
    feeds.clear();
    s = settings{};
    // Must follow the settings reset, which blanks it, and precede settingspath, which is built
    // from it.
    s.savepath = default_savepath().string();
    version = kVersion;
    portable = 0;
    settingspath = std::filesystem::path(s.savepath) / "settings.dat";
    refresh = 0;
    categories.clear();
    downloadsound = "tada.ogg";
    infotable = ordered_json::object();
}

settings shared_state::settings_copy() const {
    std::lock_guard lock(mu);
    return s;
}

namespace {
std::filesystem::path sound_path(const std::string& file) {
    auto found = platform::find_data_file(file);
    if (!found) throw audio::AudioError(audio::file_not_found, "The sound file " + file + " could not be found.");
    return *found;
}
}  // namespace

// Channels are made on first use, after the audio output has been set up.
audio::OneShotChannel& shared_state::channel(std::unique_ptr<audio::OneShotChannel>& slot) {
    // The lock covers only the making of the channel; play runs after it is released.
    std::lock_guard lock(channels_mu_);
    if (!slot) slot = std::make_unique<audio::OneShotChannel>();
    return *slot;
}

std::shared_ptr<audio::Stream> shared_state::play(const std::string& file) {
    return channel(handle2_).play(sound_path(file));
}

std::shared_ptr<audio::Stream> shared_state::play2(const std::string& file, double volume) {
    return channel(handle3_).play(sound_path(file), volume);
}

void start_worker(const std::string& name, std::function<void()> body) {
    // Counted before the thread exists, so the worker is included as soon as this returns. If the
    // thread cannot be created, the outer handler takes the count back and rethrows.
    ++g.live_workers;
    try {
        std::thread([name, body = std::move(body)] {
            // Linux limits thread names to 15 bytes plus the terminator and refuses longer ones.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            // An exception leaving a thread would end the process, so it is dropped here and the
            // count still falls.
            try {
                body();
            } catch (...) {
            }
            --g.live_workers;
        }).detach();
    } catch (...) {
        --g.live_workers;
        throw;
    }
}

std::shared_ptr<const parsed_feed> failed_feed2() {
    auto f = std::make_shared<parsed_feed>();
    f->status = 404;
    f->bozo = true;
    return f;
}

}  // namespace quillet
