/*
 * Turns one piece of feed news into a new line in the settings' recent changes and a response
 * naming the notification and sound to use.
 */
#include "core/engine/news.h"

#include <algorithm>

namespace quillet {

news_response take_news(user_settings& s, const check_event& news) {
    news_response out;
    if ((news.category == "favorite" && s.notifications == "On Favorite feeds only.") ||
        s.notifications == "Every feed.")
        out.notification = desktop_notification{
            news.feed_name + " has updates.",
            "The feed, " + news.feed_name + " has just been updated and has new content.", news.link};
    auto& recent = s.recent_changes;
    recent.push_back({news.channel_title + ": " + news.entry_title, news.feed_key});
    // A negative limit counts as 0 and empties the list; cast directly, it would become a huge
    // size and trim nothing.
    const auto keep = static_cast<std::size_t>(std::max<long long>(0, s.recent_limit));
    if (recent.size() > keep) recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(keep));
    if (s.feed_updated_sound != "none") out.sound = s.feed_updated_sound;
    return out;
}

}  // namespace quillet
