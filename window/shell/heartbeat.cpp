// The one-second heartbeat, the status line and the background loader of cached feeds.
#include "core/errorlog.h"
#include "core/wxf.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace quillet {

namespace wxe {

// Two threads share this list: loadall fills and drains it on its worker, while tick reads its
// size on the window's thread for the status line.
key_list loading;

void key_list::assign(std::vector<std::string> keys) {
    // The list arrives by value and is moved in, so any copying by the caller is done before the
    // lock is taken.
    std::lock_guard lock(mu_);
    keys_ = std::move(keys);
}

void key_list::remove(const std::string& key) {
    std::lock_guard lock(mu_);
    // Drops the first match; a key that is not in the list leaves it unchanged.
    if (auto it = std::find(keys_.begin(), keys_.end(), key); it != keys_.end()) keys_.erase(it);
}

std::size_t key_list::size() const {
    std::lock_guard lock(mu_);
    return keys_.size();
}

std::string tsb() {
    // next_feed_in is divided by 1000 to bring it to the seconds that time_t counts in, and the
    // cast drops any fraction.
    const std::time_t when = static_cast<std::time_t>(wxf::now() + wxf::next_feed_in() / 1000);
    std::tm t{};
    localtime_r(&when, &t);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &t);
    return clock;
}

feed_glance glance(const feed_record& r) {
    // The parse and its optional status are tested before the number is read, since a record may
    // lack either. A status of 404 asks for attention, 304 does not.
    return {r.key, r.show_as, r.last_check, r.checking(),
            r.type == "error" || (r.feed && r.feed->status && *r.feed->status > 399)};
}

std::vector<feed_glance> glance_all() {
    std::vector<feed_glance> out;
    out.reserve(g.feeds.size());
    g.feeds.for_each([&](const feed_record& r) { out.push_back(glance(r)); });
    return out;
}

namespace {
// Due, or being checked.
bool queued(const feed_glance& f, double now) { return f.last_check <= now || f.checking; }

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}
}  // namespace

// Works from its arguments alone, so the same snapshot gives the same text. A feed can be named
// both as updating and as needing attention. With nothing due and three caches left to load it
// gives "Next feed update at 12:00:00. Loading 3 feeds for fast access."
std::string status_text(const std::vector<feed_glance>& feeds, double now, std::size_t loading_count,
                        const std::function<std::string()>& next_update_clock) {
    std::vector<std::string> updating, troubled;
    for (const auto& f : feeds) {
        if (queued(f, now)) updating.push_back(f.show_as);
        if (f.attention) troubled.push_back(f.show_as);
    }
    std::string text;
    // The clock is asked for in this case only; otherwise next_update_clock is not called.
    if (updating.empty()) text = "Next feed update at " + next_update_clock();
    else if (updating.size() == 1) text = "Updating 1 feed: " + updating.front() + ".";
    else text = "Updating " + std::to_string(updating.size()) + " feeds, " + joined(updating) + ".";
    if (loading_count > 0) text += ". Loading " + std::to_string(loading_count) + " feeds for fast access.";
    if (troubled.size() == 1) text += ". One feed needs attention: " + troubled.front();
    else if (troubled.size() > 1)
        text += ". " + std::to_string(troubled.size()) + " feeds need attention: " + listasstring(troubled);
    return text;
}

std::shared_ptr<const parsed_feed> read_cached_feed(const feed_record& record) {
    const std::string content = wxf::read_whole_file(wxf::feed_folder(record) / "feed.dat");
    return std::make_shared<const parsed_feed>(parsed_feed_from_json(ordered_json::parse(content)));
}

std::shared_ptr<const parsed_feed> cached_feed(const std::string& key) {
    const auto record = g.feeds.get(key);
    if (!record) return nullptr;
    if (record->feed) return record->feed;
    std::shared_ptr<const parsed_feed> parsed;
    try {
        // Reading and parsing happen before update is entered, so slow disk work does not run
        // inside its callback.
        parsed = read_cached_feed(*record);
    } catch (const std::exception&) {
        return nullptr;
    }
    // A check that finished meanwhile holds the newer parse.
    std::shared_ptr<const parsed_feed> kept;
    // If the callback does not run, kept stays null and the caller gets nothing.
    g.feeds.update(key, [&](feed_record& r) {
        if (!r.feed) r.feed = parsed;
        kept = r.feed;
    });
    return kept;
}

void loadall() {
    const auto keys = g.feeds.keys();
    // Filled before the first key is handled, so the status line can count down from the full
    // number.
    loading.assign(keys);
    for (const auto& key : keys) {
        try {
            // No cache yet, or an unreadable one: a check fills it.
            if (!cached_feed(key)) wxf::update_feed(key);
        } catch (const std::exception& e) {
            errorlog::record("ERROR", e.what());
        }
        // Outside the try block, so a feed that failed also leaves the list and the count still
        // reaches zero.
        loading.remove(key);
    }
    // The worker touches no controls; it raises this flag and the next tick redraws the tree and
    // the recent list.
    g.refresh = 1;
    if (g.setting(&settings::playdfinish)) play_sound("loadcomplete.ogg");
}

}  // namespace wxe

void Mywin::is_ready(wxTimerEvent&) {
    // Timer ignores a start while it is running, so it must be stopped here for the restart below
    // to count a full second from the end of the tick.
    time_timer->Stop();
    // Whatever happens in the tick, the heartbeat goes on.
    struct restart {
        Timer& timer;
        ~restart() { timer.Start(1000); }
    } again{*time_timer};
    try {
        tick();
    } catch (const std::exception& e) {
        errorlog::record("ERROR", e.what());
    } catch (...) {
        errorlog::record("ERROR", "The heartbeat failed.");
    }
}

void Mywin::take_over_from_second_start() {
    std::error_code ec;
    if (g.checkfile.empty() || !fs::exists(g.checkfile, ec)) return;
    // Removed before the window is raised, so one request raises it once. Errors land in ec and do
    // not throw.
    fs::remove(g.checkfile, ec);
    show_again();
}

void Mywin::tick() {
    take_over_from_second_start();
    // Reading and clearing are one atomic step; a flag raised while the tree is being filled
    // survives for the next tick.
    if (g.refresh.exchange(0) != 0) {
        fillfeeds();
        update_recents();
    }
    const double moment = wxf::now();
    // The status text below uses this same snapshot and moment, so a feed handed over in this tick
    // is still reported as updating.
    const auto feeds = wxe::glance_all();
    bool handed_over = false;
    for (const auto& f : feeds) {
        if (f.last_check > moment || f.checking) continue;
        wxf::update_feed(f.key);  // declines while too many threads run; the feed stays due
        handed_over = true;
    }
    if (handed_over) {
        // One sound per tick, however many feeds were due; the setting "none" silences it.
        const std::string sound = g.setting(&settings::feedchecked);
        if (sound != "none") wxe::play_sound(sound);
    }
    const std::string text = wxe::status_text(feeds, moment, wxe::loading.size(), wxe::tsb);
    const wxString shown = wxString::FromUTF8(text);
    // An unchanged text is not written again, which leaves the caret of someone reading the field
    // alone. ChangeValue sends no text event.
    if (t1->GetValue() != shown) t1->ChangeValue(shown);
}

}  // namespace quillet
