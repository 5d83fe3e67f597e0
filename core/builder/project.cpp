/*
 * Defines what a feed project is made of: the fields of each kind of feed, the form of dates and
 * names, and the audio file entry of a podcast item. new_item builds on item_template, and the
 * order of keys in a template becomes the order of fields in the list. An audio file is an
 * ordinary entry in the item's list, found by its key alone. The functions share no state that
 * changes; set_media alters the item it is given.
 */
#include "core/builder/project.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace quillet::builder {

std::string_view kind_name(feed_kind kind) { return kind == feed_kind::text ? "text" : "podcast"; }

// Must accept exactly the words kind_name gives, or a stored project could not be read back; the
// match is case-sensitive.
std::optional<feed_kind> kind_named(std::string_view name) {
    if (name == "text") return feed_kind::text;
    if (name == "podcast") return feed_kind::podcast;
    return std::nullopt;
}

namespace {
field_list fields_named(std::initializer_list<const char*> keys) {
    field_list out;
    for (const char* key : keys) out.push_back({key, "", std::nullopt});
    return out;
}
}  // namespace

field_list channel_template(feed_kind kind) {
    field_list fields = kind == feed_kind::text
                            ? fields_named({"title", "link", "description", "homespace", "language"})
                            : fields_named({"title", "description", "link", "homespace", "language", "itunes:author",
                                            "itunes:summary", "itunes:subtitle", "itunes:explicit", "itunes:keywords",
                                            "itunes:category", "itunes:email", "itunes:name"});
    for (auto& f : fields)
        if (f.key == "language") f.value = "en-gb";
    return fields;
}

field_list item_template(feed_kind kind) {
    return kind == feed_kind::text ? fields_named({"title", "link", "guid", "description", "dc:creator"})
                                   : fields_named({"title", "link", "guid", "description", "itunes:explicit",
                                                   "itunes:keywords", "itunes:subtitle", "itunes:duration"});
}

field_list new_item(feed_kind kind, std::chrono::system_clock::time_point now) {
    field_list item = item_template(kind);
    // front() is the title because both item templates begin with that key; a template that began
    // with another would get the title text in the wrong field.
    item.front().value = std::string(kNewItemTitle);
    // The date is in neither template, so it is appended here, behind the template's fields.
    item.push_back({std::string(kPublishedKey), rfc2822_date(now), std::nullopt});
    return item;
}

// Written by hand: the C library's day and month names follow the locale.
std::string rfc2822_date(std::chrono::system_clock::time_point when) {
    static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char out[40];
    // tm_wday counts from Sunday as 0, tm_mon from January as 0 and tm_year from 1900, which sets
    // the order of both tables and the added 1900. With a four-digit year the text has 31
    // characters, which fit in 40 with the closing null.
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d -0000", days[static_cast<std::size_t>(utc.tm_wday)],
                  utc.tm_mday, months[static_cast<std::size_t>(utc.tm_mon)], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return out;
}

bool valid_feed_name(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would count
        // as below 0x20; the cast keeps such names valid.
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == '.' || c == ':' || u < 0x20 || u == 0x7f;
    });
}

const std::vector<std::string>& media_types() {
    static const std::vector<std::string> types = {"audio/mpeg", "audio/ogg", "audio/wav"};
    return types;
}

std::optional<std::string> media_type_for(std::string_view file_name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> by_mark = {
        {{".mp3", "audio/mpeg"}, {".ogg", "audio/ogg"}, {".wav", "audio/wav"}}};
    // The order of the table decides when a name holds two marks: "talk.ogg.mp3" gives audio/mpeg.
    for (const auto& [mark, type] : by_mark)
        if (file_name.find(mark) != std::string_view::npos) return std::string(type);
    return std::nullopt;
}

void set_media(field_list& item, project_field entry) {
    // A replaced entry keeps its place in the item. The key of the new entry is not checked, so
    // the caller must set it to kMediaKey for has_media to find it.
    const auto old = std::find_if(item.begin(), item.end(), [](const project_field& f) { return f.key == kMediaKey; });
    if (old != item.end()) *old = std::move(entry);
    else item.push_back(std::move(entry));
}

bool has_media(const field_list& item) {
    return std::any_of(item.begin(), item.end(), [](const project_field& f) { return f.key == kMediaKey; });
}

}  // namespace quillet::builder
