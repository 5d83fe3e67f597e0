// A feed the user writes in the feed builder: a text feed or a podcast feed, its
// channel fields, its items and its name. Keys of fields are element names of the
// RSS document, so they only ever come from the templates below.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::builder {

enum class feed_kind { text, podcast };

// "text" or "podcast", as the project file stores it.
std::string_view kind_name(feed_kind kind);
std::optional<feed_kind> kind_named(std::string_view name);

// The address at which the finished file will be published: written as the self link.
inline constexpr std::string_view kSelfLinkKey = "homespace";
// The audio file of a podcast item; its value is the file's published address.
inline constexpr std::string_view kMediaKey = "Media url";
inline constexpr std::string_view kPublishedKey = "pubDate";
inline constexpr std::string_view kTitleKey = "title";
inline constexpr std::string_view kNewItemTitle = "New Feed Item";

struct media_details {
    std::uint64_t length = 0;  // bytes
    std::string type;          // one of media_types()
    bool operator==(const media_details&) const = default;
};

struct project_field {
    std::string key;
    std::string value;
    std::optional<media_details> media;  // only on the kMediaKey entry
    bool operator==(const project_field&) const = default;
};

using field_list = std::vector<project_field>;

struct feed_project {
    feed_kind kind = feed_kind::text;
    field_list channel;
    std::vector<field_list> items;
    std::string name;  // stem of the project and RSS file names
    bool operator==(const feed_project&) const = default;
};

// The channel fields a new feed starts from, values empty but "language".
field_list channel_template(feed_kind kind);
// The fields every item has, in order; values empty.
field_list item_template(feed_kind kind);
// An item as "Add new item." makes it: the template titled kNewItemTitle, then its date.
field_list new_item(feed_kind kind, std::chrono::system_clock::time_point now);

// The RFC 2822 date in UTC with the zone "-0000": "Tue, 02 Sep 2025 18:05:09 -0000".
std::string rfc2822_date(std::chrono::system_clock::time_point when);

// Not empty, no leading or trailing space, and nothing a file name must not hold:
// no "/", "\", ".", ":" or control character.
bool valid_feed_name(std::string_view name);

// "audio/mpeg", "audio/ogg", "audio/wav".
const std::vector<std::string>& media_types();
// The media type of an audio file by its name (".mp3" before ".ogg" before ".wav",
// anywhere in the name, case-sensitive); nothing for another name.
std::optional<std::string> media_type_for(std::string_view file_name);
// Replaces the item's first media entry, or appends the entry when it has none.
void set_media(field_list& item, project_field entry);
bool has_media(const field_list& item);

}  // namespace quillet::builder
