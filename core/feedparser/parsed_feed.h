// The result of parsing one feed document, as the rest of the program sees it.
// Channel and entry fields carry the names the widely used Python feed-parsing
// library gives them ("title", "link", "subtitle", "itunes_season", ...), since
// the feed information screen shows those names to the user.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

using ordered_json = nlohmann::ordered_json;

// One link of an entry or of the channel. Enclosures are links with rel "enclosure".
struct feed_link {
    std::string href;
    std::string type;
    std::string rel;
    std::string title;
    std::string length;
};

struct parsed_feed {
    parsed_feed() = default;
    parsed_feed(const parsed_feed&) = default;
    parsed_feed(parsed_feed&&) = default;
    parsed_feed& operator=(const parsed_feed&) = default;
    parsed_feed& operator=(parsed_feed&&) = default;
    ~parsed_feed();

    std::optional<int> status;        // absent when no HTTP answer came at all
    std::string href;                 // final address, never with user name or password
    bool bozo = false;                // document was malformed (but may still be parsed)
    std::string bozo_exception;       // why; emptied before the parse is saved
    std::string version;              // "rss20", "atom10", "rss10", ... ("" when unknown)
    std::string encoding;             // encoding the document was decoded from
    // Channel record: a JSON object of fields by name; absent when no channel was found.
    std::optional<ordered_json> feed;
    // Entries in document order, each a JSON object of fields by name:
    //   "title" (absent when the document has none), "link", "links" [{href,type,rel,title,length}],
    //   "summary", "content", "id", "author", "published", "updated",
    //   "itunes_season", "itunes_episode", "itunes_episodetype", "itunes_duration", ...
    // Absent when the document has no entries list at all (not a feed).
    std::optional<std::vector<ordered_json>> entries;
    // Entries after the parser's limit were left out (never stored).
    bool entries_cut = false;
};

// Typed reads of the fields the engine and the screens rely on.
std::optional<std::string> entry_title(const ordered_json& entry);
std::vector<feed_link> entry_links(const ordered_json& entry);
std::optional<std::string> channel_title(const parsed_feed& f);
// Has an entries list, a channel and a channel title.
bool is_complete(const parsed_feed& f);
// "podcast" when the first entry links an .mp3, .wav or .ogg file; "rss" for any
// other feed; "error" for a result that is no feed.
std::string feed_category(const parsed_feed& f);

// About how much memory the parse holds, its records' blocks and what the allocator adds
// to each; a walk over the records, cheap next to the parse itself.
std::size_t held_bytes(const parsed_feed& f);

// Stored form ("feed.dat"): {"status","href","bozo","bozo_exception","version","encoding","feed","entries"}.
ordered_json to_json(const parsed_feed& f);
// The stored form with the malformed-document reason left empty, as "feed.dat" keeps it,
// written straight to `out` without a second copy of the parse.
void write_stored_form(std::ostream& out, const parsed_feed& f);
// Takes the channel and entries out of `j` rather than copying them.
parsed_feed parsed_feed_from_json(ordered_json j);

}  // namespace quillet
