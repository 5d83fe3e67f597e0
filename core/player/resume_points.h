// Where episodes were left: each feed's resume point ("lpq" in its information table),
// the settings' cache of streams, and the shares played in this run.
//
// A resume point is keyed by what it belongs to: the local file name of a downloaded
// episode, or the address of a stream (never the request headers that go with it).
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "core/state/feed_record.h"

#include <optional>
#include <string>
#include <vector>

namespace quillet {
class app_state;
}

namespace quillet::player {

struct resume_point {
    std::string name;    // the local file name, or the stream's address
    std::string source;  // the file's path, or the stream's address
    long long position = 0;  // bytes of the audio layer's fixed layout
    bool operator==(const resume_point&) const = default;
};

// The streams the settings remember: more than this many are cut to the last ones.
inline constexpr std::size_t kStreamCacheLimit = 10;

// The feed's resume point as its information table keeps it; nothing when it has none
// or holds something else.
std::optional<resume_point> stored_resume_point(const ordered_json& info_table);
// Files the feed's resume point in its information table. Throws store_error.
void file_resume_point(app_state& state, const std::string& feed_key, const resume_point& point);

// The first of the feed's resume point and the remembered streams, in that order,
// whose name is one of `names`. A feed whose table cannot be read has none.
std::optional<resume_point> find_resume_point(app_state& state, const std::string& feed_key,
                                              const std::vector<std::string>& names);

// The address in a stored stream text: older entries carry the request headers after it.
std::string stream_address(const std::string& stored);
// Remembers a newly opened stream, first cutting a cache of more than ten to its last nine.
void remember_stream(app_state& state, const std::string& address);
// Keeps the position a remembered stream has reached.
void update_stream_position(app_state& state, const std::string& address, long long position);

// The share of the length played, as leaving the player records it for the run.
void record_played_share(app_state& state, const std::string& feed_key, const std::string& name, double percent);
// The last share recorded in this run for the file name or the address, so a file left
// twice reopens where it was left last: a recorded name matches whole or by its part
// after the last "/" or "\".
std::optional<double> played_share(const std::vector<played_file>& played, const std::string& file_name,
                                   const std::string& address);

// What the player calls its source: the part of a path after its last "/" or "\".
std::string source_name(const std::string& path);

}  // namespace quillet::player
