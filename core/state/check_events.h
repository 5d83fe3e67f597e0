// What feed checks and the cached-feed loader found, handed from their workers to
// the window, which turns each into sounds, notifications and redraws. The core
// itself never plays a sound or touches the desktop.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace quillet {

struct check_event {
    enum class kind {
        started,       // a check began
        news,          // a check found a new newest entry
        checked,       // a check ended without news (complete or not)
        failed,        // a check ended before its result could be filed
        cache_loaded,  // the loader has read every cached parse
    };
    kind what = kind::checked;
    std::string feed_key;
    std::string feed_name;      // the name the user sees
    std::string category;
    std::string channel_title;
    std::string entry_title;    // the newest entry, for news
    std::string link;           // the address the document came from
    std::string message;        // the check's result sentence
};

class check_event_queue {
public:
    void push(check_event event);
    // Everything pushed so far, oldest first; the queue is empty afterwards.
    std::vector<check_event> take_all();

private:
    std::mutex mu_;
    std::vector<check_event> events_;
};

}  // namespace quillet
