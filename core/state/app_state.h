// Everything one run of the program shares: the settings, the feed table and its
// store, the check engine, the workers, the event sounds and the facts of this run. Made once by the program's
// entry and passed to whoever needs it; tests make their own.
#pragma once

#include "core/discovery/results.h"
#include "core/engine/check_engine.h"
#include "core/settings/settings.h"
#include "core/state/check_events.h"
#include "core/state/event_sounds.h"
#include "core/state/feed_table.h"
#include "core/state/run_facts.h"
#include "core/state/worker_pool.h"
#include "core/store/feed_store.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace quillet {

class app_state {
public:
    // Default settings, with the save path "rss data" in the documents folder.
    app_state();
    ~app_state();
    app_state(const app_state&) = delete;
    app_state& operator=(const app_state&) = delete;

    std::filesystem::path save_path() const { return settings.get(&user_settings::save_path); }

    settings_store settings;
    feed_table feeds;
    feed_store store{feeds, [this] { return save_path(); }};
    check_event_queue events;
    event_sounds sounds;
    run_facts run;
    check_engine checks{store, events, workers, run.version};
    std::vector<std::string> categories;   // valid podcast categories, read at start
    std::atomic<int> feeds_left_to_load{0};  // cached parses the loader has not read yet
    discovery::last_search_results search_results;  // shown again when a search screen reopens
    // Last, so that it is destroyed first: its destructor waits for every worker,
    // and workers use the members above.
    worker_pool workers;
};

// "rss data" in the documents folder.
std::filesystem::path default_save_path();

}  // namespace quillet
