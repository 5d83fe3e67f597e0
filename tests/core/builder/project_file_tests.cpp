// The feed builder's project: its templates, new items, and the strict project file.
#include "core/builder/project.h"
#include "core/builder/project_file.h"
#include "platform/files.h"
#include "temp_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace quillet;
using namespace quillet::builder;
using quillet::testing::TempHome;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Leaves out the values but keeps the order, so the comparisons below fix the sequence of the
// fields as well as their names.
std::vector<std::string> keys(const field_list& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.key);
    return out;
}

// A podcast project with every kind of field, as the editor makes it.
feed_project podcast_project() {
    feed_project p;
    p.kind = feed_kind::podcast;
    p.name = "My Show";
    p.channel = channel_template(feed_kind::podcast);
    // Fills just the empty fields, so the language keeps the "en-gb" it gets from the template.
    for (auto& f : p.channel)
        if (f.value.empty()) f.value = "value of " + f.key;
    // A fixed time, the epoch, makes the project identical on every run.
    field_list item = new_item(feed_kind::podcast, std::chrono::system_clock::time_point{});
    // An accented letter and an ampersand, so that the round trip also covers text outside ASCII
    // and a character that is special in XML but not in JSON.
    item[0].value = "Épisode 1 & more";
    // This item now has ten entries, the nine of the template and the media entry. The second item
    // stays at nine, and the positions used in the schema cases rely on that difference.
    set_media(item, {std::string(kMediaKey), "https://example.org/a.mp3", media_details{12345, "audio/mpeg"}});
    // The second item stays as new_item made it, without a file. Such a project can be saved and
    // loaded, although export refuses an item that has no file yet.
    p.items = {item, new_item(feed_kind::podcast, std::chrono::system_clock::time_point{})};
    return p;
}

// The order of the keys is tested because other code counts on it: tests reach fields by index,
// and the project file requires an item to begin with its title.
TEST(BuilderProject, TemplatesAndNewItems) {
    EXPECT_EQ(keys(channel_template(feed_kind::text)),
              (std::vector<std::string>{"title", "link", "description", "homespace", "language"}));
    EXPECT_EQ(keys(channel_template(feed_kind::podcast)),
              (std::vector<std::string>{"title", "description", "link", "homespace", "language", "itunes:author",
                                        "itunes:summary", "itunes:subtitle", "itunes:explicit", "itunes:keywords",
                                        "itunes:category", "itunes:email", "itunes:name"}));
    for (const auto kind : {feed_kind::text, feed_kind::podcast})
        for (const auto& f : channel_template(kind)) EXPECT_EQ(f.value, f.key == "language" ? "en-gb" : "") << f.key;

    // 2025-09-02 18:05:09 UTC
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1756836309));
    const field_list text_item = new_item(feed_kind::text, when);
    EXPECT_EQ(keys(text_item), (std::vector<std::string>{"title", "link", "guid", "description", "dc:creator", "pubDate"}));
    EXPECT_EQ(text_item.front().value, "New Feed Item");
    // The day is padded to two digits and the time is given in UTC. In RFC 2822 the zone "-0000"
    // marks a UTC time that says nothing about the local zone.
    EXPECT_EQ(text_item.back().value, "Tue, 02 Sep 2025 18:05:09 -0000");
    EXPECT_EQ(keys(new_item(feed_kind::podcast, when)),
              (std::vector<std::string>{"title", "link", "guid", "description", "itunes:explicit", "itunes:keywords",
                                        "itunes:subtitle", "itunes:duration", "pubDate"}));
    EXPECT_EQ(rfc2822_date(std::chrono::system_clock::time_point{}), "Thu, 01 Jan 1970 00:00:00 -0000");
}

// The name becomes the file name, as "My Show" is saved as "My Show.qrss", which is why path
// separators, dots and colons are refused. Spaces are refused at the ends but accepted inside,
// whereas a tab is refused in the middle too. Letters outside ASCII are accepted.
TEST(BuilderProject, FeedNameRule) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"My feed", true},    {"Émissions", true},  {"", false},          {" lead", false}, {"trail ", false},
        {"a/b", false},       {"a\\b", false},      {"file.xml", false},  {"C:", false},    {"tab\there", false},
        {"new\nline", false}, {"del\x7f", false},   {"tab\tinside", false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_feed_name(c.name), c.valid) << c.name;
}

TEST(BuilderProject, MediaTypeAndTheOneMediaEntry) {
    EXPECT_EQ(media_type_for("My.Episode.mp3"), "audio/mpeg");
    EXPECT_EQ(media_type_for("song.ogg.mp3"), "audio/mpeg") << "mp3 is looked for first";
    EXPECT_EQ(media_type_for("song.ogg"), "audio/ogg");
    EXPECT_EQ(media_type_for("take.wav"), "audio/wav");
    // The match is by exact letter case, so a capital ending counts as an unknown type and gives
    // nullopt, just like a text file.
    EXPECT_EQ(media_type_for("song.OGG"), std::nullopt);
    EXPECT_EQ(media_type_for("notes.txt"), std::nullopt);

    // The bare template has no media entry, so the size taken next is the count before any file is
    // attached.
    field_list item = item_template(feed_kind::podcast);
    const std::size_t before = item.size();
    set_media(item, {std::string(kMediaKey), "a", media_details{1, "audio/mpeg"}});
    set_media(item, {std::string(kMediaKey), "b", media_details{2, "audio/ogg"}});
    // Fatal on failure, because the checks below read the last entry and mean nothing if the media
    // entry was not added there.
    ASSERT_EQ(item.size(), before + 1) << "a second file replaces the first";
    EXPECT_EQ(item.back().value, "b");
    EXPECT_EQ(item.back().media, (media_details{2, "audio/ogg"}));
}

// ---- the project file

TEST(ProjectFile, RoundTripThroughTheFile) {
    TempHome home;
    const feed_project saved = podcast_project();
    save_project(saved, home.documents());
    const fs::path file = home.documents() / "My Show.qrss";
    ASSERT_TRUE(fs::exists(file));
    // The comparison covers the whole project, so a field added to it needs to be both written and
    // read back to keep this passing.
    EXPECT_EQ(load_project(file), saved);
    // Looks at the stored form itself, because a writer and a reader that changed together would
    // still pass the round trip. Index 2 is the items, 0 the first item, and its last entry is a
    // flat list of key, address, length and type, with the length as a number.
    EXPECT_EQ(json::parse(platform::read_file(file))[2][0].back(),
              json::array({"Media url", "https://example.org/a.mp3", 12345, "audio/mpeg"}));

    feed_project text;
    text.name = "Notes";
    text.channel = channel_template(feed_kind::text);
    save_project(text, home.documents());
    // The added item makes the second save differ from the first, so an old file left in place
    // would be noticed. The current time is no trouble for the comparison, since the item holds
    // its date as text.
    text.items.push_back(new_item(feed_kind::text, std::chrono::system_clock::now()));
    save_project(text, home.documents());  // saving again replaces the file
    EXPECT_EQ(load_project(home.documents() / "Notes.qrss"), text);
}

// Each way a stored project can break the rules, and what the user is told.
TEST(ProjectFile, SchemaRefusesWhatBreaksIt) {
    // The stored list is type, channel fields, items, name at indexes 0 to 3. The cases count from
    // 0 and the messages from 1, so a change at j[1][2] is reported as channel field 3, and
    // j[2][1] is item 2.
    const json good = project_to_json(podcast_project());
    // The type is not set here, so this also relies on a new feed_project being a text feed.
    const json good_text = project_to_json([] {
        feed_project p;
        p.name = "Notes";
        p.channel = channel_template(feed_kind::text);
        p.items = {new_item(feed_kind::text, {})};
        return p;
    }());
    // Both starting points must be accepted first; otherwise a case could be refused for something
    // other than its own change.
    ASSERT_NO_THROW(project_from_json(good));
    ASSERT_NO_THROW(project_from_json(good_text));

    // Takes the JSON by value, so the shared good documents stay as they are for the next case.
    const auto changed = [](json j, const std::function<void(json&)>& change) {
        change(j);
        return j;
    };
    // The first group shows what is tolerated: no items, a missing date, a repeated channel key
    // and another channel order. Items are held to more: a repeated key is refused and the title
    // must come first. An unknown key is quoted in the message with its control characters
    // replaced, so "a\nb" appears as "a?b".
    const struct {
        const char* what;
        // The field numbers in the messages follow from the templates. A podcast item has nine
        // fields, so its media entry is field 10; a text item has six, so one added there is field
        // 7; the podcast channel has thirteen, so one added there is field 14. Changing a template
        // moves these numbers.
        json stored;
        // The media key is recognised before the shape of the entry is judged. A pair with that
        // key is therefore told what an audio file entry needs, and one in the channel is told
        // where it belongs, instead of being called a bad pair.
        const char* reason;  // empty: taken
    } cases[] = {
        {"no items", changed(good, [](json& j) { j[2] = json::array(); }), ""},
        {"an item without its date", changed(good, [](json& j) { j[2][1].erase(j[2][1].size() - 1); }), ""},
        {"a repeated channel key", changed(good, [](json& j) { j[1].push_back({"title", "again"}); }), ""},
        {"channel fields in another order", changed(good, [](json& j) { std::swap(j[1][0], j[1][1]); }), ""},
        {"an object", json::object({{"name", "x"}}),
         "A feed project is a list of four entries: its type, channel fields, items and name."},
        {"three entries", changed(good, [](json& j) { j.erase(3); }),
         "A feed project is a list of four entries: its type, channel fields, items and name."},
        {"another type", changed(good, [](json& j) { j[0] = "video"; }), "The type is neither \"text\" nor \"podcast\"."},
        {"a name with a dot", changed(good, [](json& j) { j[3] = "../escape"; }),
         "The name is not valid: it must be filled out, without slashes, backslashes, dots, colons, control characters "
         "or spaces at either end."},
        {"a name with a backslash", changed(good, [](json& j) { j[3] = "a\\b"; }),
         "The name is not valid: it must be filled out, without slashes, backslashes, dots, colons, control characters "
         "or spaces at either end."},
        {"a name with a control character", changed(good, [](json& j) { j[3] = "a\x01"; }),
         "The name is not valid: it must be filled out, without slashes, backslashes, dots, colons, control characters "
         "or spaces at either end."},
        {"a number as name", changed(good, [](json& j) { j[3] = 7; }),
         "The name is not valid: it must be filled out, without slashes, backslashes, dots, colons, control characters "
         "or spaces at either end."},
        {"channel fields not a list", changed(good, [](json& j) { j[1] = ""; }), "The channel fields are not a list."},
        {"a channel field of three texts", changed(good, [](json& j) { j[1][2] = {"link", "a", "b"}; }),
         "The channel fields, field 3 is not a pair of a key and a text."},
        {"a number as channel value", changed(good, [](json& j) { j[1][0][1] = 5; }),
         "The channel fields, field 1 is not a pair of a key and a text."},
        {"markup as a channel key", changed(good, [](json& j) { j[1][0][0] = "x><script"; }),
         "Channel field 1 has the key \"x><script\", which a podcast feed does not have."},
        {"a podcast key in a text feed", changed(good_text, [](json& j) { j[1][0][0] = "itunes:author"; }),
         "Channel field 1 has the key \"itunes:author\", which a text feed does not have."},
        {"a channel key missing", changed(good, [](json& j) { j[1].erase(12); }), "The channel fields lack \"itunes:name\"."},
        {"items not a list", changed(good, [](json& j) { j[2] = json::object(); }), "The items are not a list."},
        {"an item not a list", changed(good, [](json& j) { j[2][1] = "x"; }), "The fields of item 2 are not a list."},
        {"markup as an item key", changed(good, [](json& j) { j[2][1][1][0] = "x><script"; }),
         "Item 2, field 2 has the key \"x><script\", which an item of a podcast feed does not have."},
        {"a control character in a key", changed(good, [](json& j) { j[2][1][1][0] = "a\nb"; }),
         "Item 2, field 2 has the key \"a?b\", which an item of a podcast feed does not have."},
        {"an item key twice", changed(good, [](json& j) { j[2][1].push_back({"guid", "again"}); }),
         "Item 2 has \"guid\" more than once."},
        {"an item not starting with its title", changed(good, [](json& j) { std::swap(j[2][1][0], j[2][1][1]); }),
         "Item 2 does not begin with its title."},
        {"an item key missing", changed(good, [](json& j) { j[2][1].erase(2); }),
         "The fields of item 2 lack \"guid\"."},
        {"a second media entry", changed(good, [](json& j) { j[2][0].push_back(j[2][0].back()); }),
         "Item 1 has \"Media url\" more than once."},
        {"a negative length", changed(good, [](json& j) { j[2][0].back()[2] = -1; }),
         "The fields of item 1, field 10: an audio file entry needs an address, a length of 0 or more bytes and the "
         "type audio/mpeg, audio/ogg or audio/wav."},
        {"a fractional length", changed(good, [](json& j) { j[2][0].back()[2] = 1.5; }),
         "The fields of item 1, field 10: an audio file entry needs an address, a length of 0 or more bytes and the "
         "type audio/mpeg, audio/ogg or audio/wav."},
        {"a length as text", changed(good, [](json& j) { j[2][0].back()[2] = "12"; }),
         "The fields of item 1, field 10: an audio file entry needs an address, a length of 0 or more bytes and the "
         "type audio/mpeg, audio/ogg or audio/wav."},
        {"another media type", changed(good, [](json& j) { j[2][0].back()[3] = "video/mp4"; }),
         "The fields of item 1, field 10: an audio file entry needs an address, a length of 0 or more bytes and the "
         "type audio/mpeg, audio/ogg or audio/wav."},
        {"a media entry in a text feed",
         changed(good_text, [](json& j) { j[2][0].push_back({"Media url", "a", 1, "audio/mpeg"}); }),
         "The fields of item 1, field 7 is an audio file entry, which only podcast items have."},
        {"a media entry as a pair", changed(good, [](json& j) { j[2][1].push_back({"Media url", "a"}); }),
         "The fields of item 2, field 10: an audio file entry needs an address, a length of 0 or more bytes and the "
         "type audio/mpeg, audio/ogg or audio/wav."},
        {"a media entry in the channel", changed(good, [](json& j) { j[1].push_back({"Media url", "a", 1, "audio/ogg"}); }),
         "The channel fields, field 14 is an audio file entry, which only podcast items have."},
    };
    for (const auto& c : cases) {
        try {
            // Just project_error is caught, so a type error thrown by the JSON library for an odd
            // value would fail the test instead of passing as a refusal.
            project_from_json(c.stored);
            // Reached when the project was accepted, which is right just for an empty reason.
            // EXPECT_STREQ compares the characters, where EXPECT_EQ would compare the two
            // pointers.
            EXPECT_STREQ(c.reason, "") << c.what << " was taken";
        } catch (const project_error& e) {
            // A case that should have been accepted also fails here, as its empty reason cannot
            // match the message.
            EXPECT_EQ(std::string(e.what()), c.reason) << c.what;
        }
    }
}

TEST(ProjectFile, DamagedHugeAndOddFilesAreRefusedWithAReason) {
    TempHome home;
    const fs::path dir = home.documents();
    const std::string whole = project_to_json(podcast_project()).dump();
    // Gives "taken" when the file loads, a text that none of the expected messages match, so a
    // file wrongly accepted fails the comparison.
    const auto refusal = [](const fs::path& file) -> std::string {
        try {
            load_project(file);
            return "taken";
        } catch (const project_error& e) {
            return e.what();
        }
    };

    // Half of the text leaves the outer list unclosed, as an interrupted write would.
    quillet::testing::write_file(dir / "cut.qrss", whole.substr(0, whole.size() / 2));
    // rfind with position 0 tests for a prefix. The byte number after it depends on where the text
    // was cut, so it is left out of the comparison.
    EXPECT_EQ(refusal(dir / "cut.qrss").rfind("The file is not JSON text: it is damaged or cut off near byte", 0), 0u);
    quillet::testing::write_file(dir / "empty.qrss", "");
    EXPECT_EQ(refusal(dir / "empty.qrss").rfind("The file is not JSON text", 0), 0u);
    // The brackets and quotes are well formed; the lone byte 0xE9, an accented letter in Latin-1,
    // is what makes the text invalid.
    quillet::testing::write_file(dir / "latin1.qrss", "[\"text\", [], [], \"caf\xe9\"]");
    EXPECT_EQ(refusal(dir / "latin1.qrss").rfind("The file is not JSON text", 0), 0u) << "not UTF-8";

    // Deep nesting is refused by the rules, not by the stack.
    quillet::testing::write_file(dir / "deep.qrss", std::string(300'000, '[') + std::string(300'000, ']'));
    // The text is valid JSON, a list whose single entry is another list, so it gets through
    // parsing and fails on the number of entries. A parser or a check that called itself for each
    // level could run out of stack first.
    EXPECT_EQ(refusal(dir / "deep.qrss"), "A feed project is a list of four entries: its type, channel fields, items and name.");

    const fs::path huge = dir / "huge.qrss";
    {
        // The inner block closes the stream before the file is resized, so buffered text is
        // written out first and cannot reach the file afterwards.
        std::ofstream out(huge, std::ios::binary);
        out << whole;
    }
    // Growing the file pads it with zero bytes to one byte over the limit. Those bytes are not
    // valid JSON after the project, so getting the size message shows that the size is judged
    // before the content.
    fs::resize_file(huge, kMaxProjectFileBytes + 1);
    EXPECT_EQ(refusal(huge), "The file is larger than a feed project can be.");

    EXPECT_EQ(refusal(dir / "missing.qrss"), "It is not a file that can be read.");
    EXPECT_EQ(refusal(dir), "It is not a file that can be read.");
    // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
    // so here, so a loader that opened the path before checking its kind would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.qrss").c_str(), 0600), 0);
    EXPECT_EQ(refusal(dir / "pipe.qrss"), "It is not a file that can be read.") << "a pipe is never opened";
}

TEST(ProjectFile, SaveFailureLeavesTheOldFile) {
    TempHome home;
    feed_project p = podcast_project();
    save_project(p, home.documents());
    // Kept as raw bytes, so even a rewrite that holds the same project in another layout would be
    // noticed.
    const std::string before = platform::read_file(home.documents() / "My Show.qrss");
    // The folder does not exist, and saving is expected to fail rather than create it.
    EXPECT_THROW(save_project(p, home.documents() / "missing"), platform::file_error);
    fs::create_directories(home.documents() / "taken.qrss");
    // The file name comes from the project's name, so the new name points the next save at the
    // folder "taken.qrss" made above.
    p.name = "taken";
    EXPECT_THROW(save_project(p, home.documents()), platform::file_error) << "a folder stands in its place";
    EXPECT_EQ(platform::read_file(home.documents() / "My Show.qrss"), before);
}

}  // namespace
