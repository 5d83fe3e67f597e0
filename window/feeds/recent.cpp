// Opening a feed from the recent-changes list.
#include "window/wxe.h"

namespace quillet {

// A row opens the feed whose key it keeps. Only when that key has left the table (a feed
// that moved to a new address) is the feed looked for by its name in the row's text.
void Mywin::activate_recent(int row) {
    if (row < 0 || row >= recentchanges->GetItemCount()) return;
    std::string key = recentchanges->key_at(row);
    if (!g.feeds.contains(key)) {
        const std::string text = recentchanges->GetTextValue(static_cast<unsigned>(row), 0).utf8_string();
        std::optional<std::string> found;
        g.feeds.for_each([&](const feed_record& r) {
            if (!found && !r.show_as.empty() && text.find(r.show_as) != std::string::npos) found = r.key;
        });
        if (found) {
            g.with_settings([&](settings& s) {
                for (auto& entry : s.recentlist)
                    if (entry.feed_key == key && entry.text == text) entry.feed_key = *found;
            });
            key = *found;
        }
    }
    show_feed(key);
}

void Mywin::show_feed(const std::string& key) {
    if (!g.feeds.contains(key))
        return tell("Warning.", "This feed has been deleted and can no longer be accessed.");
    tell_not_available();  // the feed's item view is still to come
}

}  // namespace quillet
