// The RSS writer: its exact lines, what other readers get from them (read back with our
// own parser), escaping, and failures that leave nothing half-written.
#include "core/builder/rss_writer.h"
#include "core/feedparser/feedparser.h"
#include "platform/files.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace quillet;
using namespace quillet::builder;
namespace fs = std::filesystem;

namespace {

// Builds two small feed projects in memory, one text and one podcast, and checks what the writer
// makes of them: the exact lines, the values our own parser reads back, and the file left on disk.
// Each test takes a fresh project from text_feed or podcast_feed and changes single fields, so
// tests share no state. The set helper only changes the value of a key that is already in the
// list, and an unknown key is passed over. Which fields exist, and their order, is therefore
// decided by channel_template and new_item.
void set(field_list& fields, const std::string& key, const std::string& value) {
    for (auto& f : fields)
        if (f.key == key) f.value = value;
}

// Sets no language, yet the tests expect en-gb in the document: that value comes without help from
// here.
feed_project text_feed() {
    feed_project p;
    p.kind = feed_kind::text;
    p.name = "Notes";
    p.channel = channel_template(feed_kind::text);
    set(p.channel, "title", "Notes");
    set(p.channel, "link", "https://example.org/");
    set(p.channel, "description", "Short notes");
    set(p.channel, "homespace", "https://example.org/notes.xml");
    // A fixed time keeps pubDate the same on every run: 1756836309 seconds after the epoch is
    // 18:05:09 UTC on 2 September 2025, the text the tests expect.
    field_list item = new_item(feed_kind::text, std::chrono::system_clock::time_point(std::chrono::seconds(1756836309)));
    set(item, "title", "First");
    set(item, "link", "https://example.org/1");
    set(item, "guid", "note-1");
    set(item, "description", "The first note");
    set(item, "dc:creator", "Bob");
    p.items = {item};
    return p;
}

// The two episodes differ on purpose, so that both forms of a value are covered: explicit as "yes"
// and "clean", duration as "01:02:03" and "59", media as MPEG and Ogg.
feed_project podcast_feed() {
    feed_project p;
    p.kind = feed_kind::podcast;
    p.name = "Show";
    p.channel = channel_template(feed_kind::podcast);
    set(p.channel, "title", "The Show");
    set(p.channel, "description", "About the show");
    set(p.channel, "link", "https://example.org/show");
    set(p.channel, "homespace", "https://example.org/show.xml");
    set(p.channel, "itunes:author", "Jane Doe");
    set(p.channel, "itunes:summary", "Summary of the show");
    set(p.channel, "itunes:subtitle", "Subtitle of the show");
    set(p.channel, "itunes:explicit", "no");
    set(p.channel, "itunes:keywords", "talk");
    set(p.channel, "itunes:category", "TV & Film");
    set(p.channel, "itunes:email", "jane@example.org");
    set(p.channel, "itunes:name", "Jane");
    // Counts from 1 because the number goes into titles, addresses and guids; the read-back test
    // counts from 0 and adds one.
    for (int i = 1; i <= 2; ++i) {
        field_list item = new_item(feed_kind::podcast, std::chrono::system_clock::time_point(std::chrono::seconds(1756836309)));
        const std::string n = std::to_string(i);
        set(item, "title", "Episode " + n);
        set(item, "link", "https://example.org/show/" + n);
        set(item, "guid", "ep-" + n);
        set(item, "description", "Episode " + n + " notes");
        set(item, "itunes:explicit", i == 1 ? "yes" : "clean");
        set(item, "itunes:keywords", "k" + n);
        set(item, "itunes:subtitle", "Sub " + n);
        set(item, "itunes:duration", i == 1 ? "01:02:03" : "59");
        // Done after the other fields. The escaping test reaches the media through
        // items[0].back(), so it relies on this field being the last of the item. The size, 1000
        // for the first episode and 2000 for the second, ends up as the enclosure's length.
        set_media(item, {std::string(kMediaKey), "https://example.org/media/ep" + n + ".mp3",
                         media_details{static_cast<std::uint64_t>(1000 * i), i == 1 ? "audio/mpeg" : "audio/ogg"}});
        p.items.push_back(item);
    }
    return p;
}

// Compares the whole document, so order, attributes and line ends all count: every line ends in CR
// LF except the last, which has no line end. The root element declares the dc namespace for
// dc:creator but not the itunes one.
TEST(RssWriter, TextFeedLines) {
    EXPECT_EQ(rss_document(text_feed()),
              "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\" version=\"2.0\" "
              "xmlns:atom=\"http://www.w3.org/2005/Atom\">\r\n"
              "<channel>\r\n"
              "<title>Notes</title>\r\n"
              "<link>https://example.org/</link>\r\n"
              "<description>Short notes</description>\r\n"
              "<language>en-gb</language>\r\n"
              "<atom:link href=\"https://example.org/notes.xml\" rel=\"self\" type=\"application/rss+xml\"/>\r\n"
              "<item>\r\n"
              "<title>First</title>\r\n"
              "<link>https://example.org/1</link>\r\n"
              "<guid>note-1</guid>\r\n"
              "<description>The first note</description>\r\n"
              "<dc:creator>Bob</dc:creator>\r\n"
              "<pubDate>Tue, 02 Sep 2025 18:05:09 -0000</pubDate>\r\n"
              "</item>\r\n"
              "</channel>\r\n"
              "</rss>");
}

// Three fields do not become plain elements: the category is an attribute, name and email are
// gathered inside itunes:owner, and homespace becomes the atom:link address. The enclosure shares
// its line with the closing item tag.
TEST(RssWriter, PodcastFeedLines) {
    feed_project p = podcast_feed();
    // One episode is enough for the exact lines; the second is covered by the read-back test.
    p.items.resize(1);
    EXPECT_EQ(rss_document(p),
              "<rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
              "xmlns:atom=\"http://www.w3.org/2005/Atom\" version=\"2.0\">\r\n"
              "<channel>\r\n"
              "<title>The Show</title>\r\n"
              "<description>About the show</description>\r\n"
              "<link>https://example.org/show</link>\r\n"
              "<language>en-gb</language>\r\n"
              "<itunes:author>Jane Doe</itunes:author>\r\n"
              "<itunes:summary>Summary of the show</itunes:summary>\r\n"
              "<itunes:subtitle>Subtitle of the show</itunes:subtitle>\r\n"
              "<itunes:explicit>no</itunes:explicit>\r\n"
              "<itunes:keywords>talk</itunes:keywords>\r\n"
              "<itunes:category text=\"TV &amp; Film\"/>\r\n"
              "<itunes:owner>\r\n"
              "<itunes:name>Jane</itunes:name>\r\n"
              "<itunes:email>jane@example.org</itunes:email>\r\n"
              "</itunes:owner>\r\n"
              "<atom:link href=\"https://example.org/show.xml\" rel=\"self\" type=\"application/rss+xml\"/>\r\n"
              "<item>\r\n"
              "<title>Episode 1</title>\r\n"
              "<link>https://example.org/show/1</link>\r\n"
              "<guid>ep-1</guid>\r\n"
              "<description>Episode 1 notes</description>\r\n"
              "<itunes:explicit>yes</itunes:explicit>\r\n"
              "<itunes:keywords>k1</itunes:keywords>\r\n"
              "<itunes:subtitle>Sub 1</itunes:subtitle>\r\n"
              "<itunes:duration>01:02:03</itunes:duration>\r\n"
              "<pubDate>Tue, 02 Sep 2025 18:05:09 -0000</pubDate>\r\n"
              "<enclosure url=\"https://example.org/media/ep1.mp3\" length=\"1000\" type=\"audio/mpeg\"/></item>\r\n"
              "</channel>\r\n"
              "</rss>");
}

// Parses the written document and checks that the parser found it well formed and of the right
// version. These are EXPECTs, so the result is returned even after a failure, and callers should
// make sure feed and entries are filled before they use them.
parsed_feed read_back(const feed_project& p) {
    parsed_feed parsed = feedparser::parse(rss_document(p));
    EXPECT_FALSE(parsed.bozo) << parsed.bozo_exception;
    EXPECT_EQ(parsed.version, "rss20");
    return parsed;
}

// Searches by rel because the channel's ordinary link can stand in the same list. The defaults
// given to value() keep a link without rel or href from throwing, and an empty result makes the
// caller's comparison fail with a readable message.
std::string self_link(const ordered_json& channel) {
    for (const auto& l : channel["links"])
        if (l.value("rel", "") == "self") return l.value("href", "");
    return "";
}

TEST(RssWriter, TextFeedReadsBackFieldByField) {
    const parsed_feed parsed = read_back(text_feed());
    // Has to be an ASSERT: the lines below dereference both optionals.
    ASSERT_TRUE(parsed.feed && parsed.entries);
    const ordered_json& channel = *parsed.feed;
    EXPECT_EQ(channel["title"], "Notes");
    EXPECT_EQ(channel["link"], "https://example.org/");
    EXPECT_EQ(channel["subtitle"], "Short notes");
    EXPECT_EQ(channel["language"], "en-gb");
    EXPECT_EQ(self_link(channel), "https://example.org/notes.xml");
    ASSERT_EQ(parsed.entries->size(), 1u);
    const ordered_json& entry = parsed.entries->front();
    EXPECT_EQ(entry["title"], "First");
    EXPECT_EQ(entry["link"], "https://example.org/1");
    EXPECT_EQ(entry["id"], "note-1");
    EXPECT_EQ(entry["summary"], "The first note");
    EXPECT_EQ(entry["author"], "Bob");
    EXPECT_EQ(entry["published"], "Tue, 02 Sep 2025 18:05:09 -0000");
    // No media was set on the text item, so the writer must not put out an empty enclosure.
    EXPECT_FALSE(entry.contains("enclosures"));
}

TEST(RssWriter, PodcastFeedReadsBackFieldByField) {
    const parsed_feed parsed = read_back(podcast_feed());
    ASSERT_TRUE(parsed.feed && parsed.entries);
    const ordered_json& channel = *parsed.feed;
    EXPECT_EQ(channel["title"], "The Show");
    EXPECT_EQ(channel["link"], "https://example.org/show");
    // Readers take the iTunes subtitle and summary over the plain description.
    EXPECT_EQ(channel["subtitle"], "Subtitle of the show");
    EXPECT_EQ(channel["summary"], "Summary of the show");
    EXPECT_EQ(channel["language"], "en-gb");
    EXPECT_EQ(channel["author"], "Jane Doe");
    // One value made from two fields: the parser puts the owner's name first and the email after
    // it in brackets.
    EXPECT_EQ(channel["publisher"], "Jane (jane@example.org)") << "the owner block";
    // The channel's "no" comes back as a boolean, not as text.
    EXPECT_EQ(channel["itunes_explicit"], false);
    EXPECT_EQ(self_link(channel), "https://example.org/show.xml");
    std::vector<std::string> tags;
    for (const auto& t : channel["tags"]) tags.push_back(t["term"]);
    EXPECT_EQ(tags, (std::vector<std::string>{"talk", "TV & Film"})) << "keywords, then the category";
    EXPECT_FALSE(channel.contains("image")) << "the templates have no image";

    ASSERT_EQ(parsed.entries->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const ordered_json& entry = (*parsed.entries)[i];
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(entry["title"], "Episode " + n);
        EXPECT_EQ(entry["link"], "https://example.org/show/" + n);
        EXPECT_EQ(entry["id"], "ep-" + n);
        EXPECT_EQ(entry["summary"], "Episode " + n + " notes");
        EXPECT_EQ(entry["subtitle"], "Sub " + n);
        // The first episode's "yes" reads as true and the second's "clean" as false, so the
        // comparison with i == 0 covers both.
        EXPECT_EQ(entry["itunes_explicit"], i == 0) << "yes, and clean";
        EXPECT_EQ(entry["itunes_duration"], i == 0 ? "01:02:03" : "59");
        EXPECT_EQ(entry["published"], "Tue, 02 Sep 2025 18:05:09 -0000");
        ASSERT_EQ(entry["enclosures"].size(), 1u);
        EXPECT_EQ(entry["enclosures"][0]["href"], "https://example.org/media/ep" + n + ".mp3");
        // The parser gives the length as text, so the expected number is turned into a string:
        // "1000", then "2000".
        EXPECT_EQ(entry["enclosures"][0]["length"], std::to_string(1000 * (i + 1)));
        EXPECT_EQ(entry["enclosures"][0]["type"], i == 0 ? "audio/mpeg" : "audio/ogg");
    }
}

TEST(RssWriter, EveryTextIsEscapedAndNonAsciiStaysUtf8) {
    feed_project p = podcast_feed();
    // Holds an ampersand, tags, the ]]> sequence, double quotes, and characters of two and four
    // bytes in UTF-8.
    const std::string tricky = "A & B <b>bold</b> ]]> \"quoted\" caf\xc3\xa9 \xf0\x9f\x8e\x99";
    set(p.channel, "title", tricky);
    set(p.channel, "homespace", "https://example.org/x?a=1&b=\"2\"");
    set(p.channel, "itunes:category", "Kids & Family");
    set(p.items[0], "description", "line one\r\nline <two>");
    // Changed by position, since the media field is the last one. The space in the address must
    // survive as it is: it is read back below without percent-encoding.
    p.items[0].back().value = "https://example.org/a b&c.mp3";

    const std::string doc = rss_document(p);
    // Looks at the raw text, because a parser that forgives mistakes could hide a missing escape.
    // The UTF-8 bytes must appear unchanged, not as numeric references.
    EXPECT_NE(doc.find("<title>A &amp; B &lt;b&gt;bold&lt;/b&gt; ]]&gt; &quot;quoted&quot; caf\xc3\xa9 \xf0\x9f\x8e\x99</title>"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("href=\"https://example.org/x?a=1&amp;b=&quot;2&quot;\""), std::string::npos) << doc;
    EXPECT_EQ(doc.find("<b>"), std::string::npos);
    // XML does not allow ]]> in ordinary text, so its > has to be escaped too.
    EXPECT_EQ(doc.find("]]>"), std::string::npos);

    // Reading back shows that each character was escaped exactly once: escaped twice, the title
    // would return as "A &amp; B".
    const parsed_feed parsed = read_back(p);
    EXPECT_EQ((*parsed.feed)["title"], tricky);
    EXPECT_EQ(self_link(*parsed.feed), "https://example.org/x?a=1&b=\"2\"");
    const ordered_json& entry = parsed.entries->front();
    EXPECT_EQ(entry["enclosures"][0]["href"], "https://example.org/a b&c.mp3");
    // Searches for the second line only, so the check does not depend on how the CR LF before it
    // comes back.
    EXPECT_NE(entry["summary"].get<std::string>().find("line <two>"), std::string::npos);
}

// Each project breaks one rule: a key that would end its own tag, a key whose itunes prefix the
// text feed's root does not declare, and a control character that XML 1.0 cannot hold. The writer
// must throw rather than return a document.
TEST(RssWriter, RefusesWhatSlippedPastTheChecks) {
    feed_project markup_key = text_feed();
    // Written straight into the field, as set can change values but not keys.
    markup_key.items[0][1].key = "x><script";
    EXPECT_THROW(rss_document(markup_key), std::invalid_argument);
    feed_project podcast_key_in_text = text_feed();
    podcast_key_in_text.channel[0].key = "itunes:author";
    EXPECT_THROW(rss_document(podcast_key_in_text), std::invalid_argument);
    feed_project control_character = text_feed();
    control_character.channel[0].value = "bell\x07";
    EXPECT_THROW(rss_document(control_character), std::invalid_argument);
}

TEST(RssWriter, FileGoesToTheSavePathAndFailuresKeepTheOldOne) {
    quillet::testing::TempHome home;
    const fs::path dir = home.documents() / "rss data";
    fs::create_directories(dir);
    const feed_project p = podcast_feed();
    write_rss_file(p, dir);
    EXPECT_EQ(rss_file_path(dir, "Show"), dir / "Show.xml");
    EXPECT_EQ(platform::read_file(dir / "Show.xml"), rss_document(p));

    // Without its items the project gives a different document, so if one of the failing writes
    // below did reach Show.xml, the comparison after them would show it.
    feed_project changed = p;
    changed.items.clear();
    // The target folder must exist already: the writer throws instead of creating it.
    EXPECT_THROW(write_rss_file(changed, home.documents() / "missing"), platform::file_error);

    // A folder its owner may not write to; the superuser writes anyway, but not into /proc.
    EXPECT_THROW(write_rss_file(changed, "/proc"), platform::file_error);
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    // Mode bits do not stop the superuser, for whom this write would succeed and replace Show.xml.
    // Asking access first keeps the check to users who really are refused.
    const bool folder_refuses = ::access(dir.c_str(), W_OK) != 0;
    if (folder_refuses) {
        EXPECT_THROW(write_rss_file(changed, dir), platform::file_error);
    }
    ::chmod(dir.c_str(), 0755);
    // Compared with p, not with changed: the first write's bytes must have survived every failed
    // attempt.
    EXPECT_EQ(platform::read_file(dir / "Show.xml"), rss_document(p)) << "the earlier file is whole";

    // A folder that already bears the target's name cannot be replaced by a file, so this write
    // fails although the folder around it is writable again.
    fs::create_directories(dir / "Blocked.xml");
    changed.name = "Blocked";
    EXPECT_THROW(write_rss_file(changed, dir), platform::file_error) << "a folder in the file's place";
    // The two entries are Show.xml and the folder Blocked.xml; a temporary file left by a failed
    // write would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary file stays";
}

}  // namespace
