// What news from a feed check means for the user: a line in the recent-changes list,
// perhaps a desktop notification, perhaps a sound. Decided here, carried out by the
// window, which owns the desktop.
#pragma once

#include "core/settings/settings.h"
#include "core/state/check_events.h"

#include <optional>
#include <string>

namespace quillet {

struct desktop_notification {
    std::string title;
    std::string text;
    std::string link;  // what its one action, "Feed home Page.", opens
};

struct news_response {
    std::optional<desktop_notification> notification;
    std::optional<std::string> sound;
};

// Appends the news to the recent-changes list (keeping the last `recent_limit`) and
// says what to show and play.
news_response take_news(user_settings& s, const check_event& news);

}  // namespace quillet
