// What a project must pass before it is exported, and the message for the first failure.
#include "core/builder/export_checks.h"
#include "core/settings/settings_file.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

using namespace quillet::builder;

namespace {

// The three forms differ in how strictly they count digits. Seconds alone may have one or two
// digits and stay below 60, so "7" and "07" pass while "007" and "60" fail. In mm:ss both figures
// need two digits, so "5:07" fails. In hh:mm:ss the hour may be a single digit and may reach 99,
// so "1:00:00" and "99:59:59" pass, but "01:5:00" does not.
TEST(ExportChecks, DurationsAreDigitsInTheirThreeForms) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0", true},         {"7", true},         {"07", true},        {"59", true},        {"60", false},
        {"007", false},      {"-5", false},       {"+5", false},       {" 5", false},       {"5 ", false},
        {"", false},         {"00:00", true},     {"05:09", true},     {"59:59", true},     {"05:99", false},
        {"60:00", false},    {"5:07", false},     {"05:7", false},     {"00:123", false},   {"123:45", false},
        {"ab:12", false},    {"12:ab", false},    {"12:", false},      {":12", false},      {"01:59:59", true},
        {"1:00:00", true},   {"99:59:59", true},  {"01:59:99", false}, {"01:60:00", false}, {"100:00:00", false},
        {"01:5:00", false},  {"01:05:5", false},  {"00:00:00:00", false},                   {"1a", false},
        {"\xd9\xa5", false},  // an Arabic-Indic digit five
    };
    // The text is printed in quotes because several cases differ just by a leading or trailing
    // space, or are empty, and would otherwise be unreadable in a failure.
    for (const auto& c : cases) EXPECT_EQ(valid_duration(c.text), c.valid) << '"' << c.text << '"';
}

// The question is whether XML can hold the characters at all, not whether they need escaping, so
// markup and even "]]>" pass. Of the control characters below U+0020, XML 1.0 permits tab, line
// feed and carriage return.
TEST(ExportChecks, XmlTextAllowed) {
    const struct {
        const char* what;
        // A std::string rather than a C string, so that the NUL case can give its length of 3.
        // Built from the bare literal it would end at the NUL and become "a", which is allowed.
        std::string text;
        bool allowed;
    } cases[] = {
        {"plain", "A & B <c> ]]>", true},
        {"tab, line feed, carriage return", "a\tb\nc\rd", true},
        {"accents and emoji", "caf\xc3\xa9 \xf0\x9f\x8e\x99", true},
        {"NUL", std::string("a\0b", 3), false},
        {"a control character", "bell\x07", false},
        {"escape", "\x1b[0m", false},
        {"U+FFFE", "\xef\xbf\xbe", false},
        {"U+FFFF", "\xef\xbf\xbf", false},
        {"broken UTF-8", "caf\xe9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_text_allowed(c.text), c.allowed) << c.what;
}

TEST(ExportChecks, RepeatedChannelKeysGoButTheFirstKeepsItsPlace) {
    feed_project p;
    // The two keys are interleaved, so the case also covers repeats that are not neighbours: the
    // third and fourth fields go, and title and link keep their first values and their order.
    p.channel = {{"title", "first", {}}, {"link", "l", {}}, {"title", "second", {}}, {"link", "l2", {}}};
    EXPECT_TRUE(drop_repeated_channel_keys(p));
    EXPECT_EQ(p.channel, (field_list{{"title", "first", {}}, {"link", "l", {}}}));
    // The return value says whether something was dropped, so a second run over the cleaned list
    // has to report false.
    EXPECT_FALSE(drop_repeated_channel_keys(p));
}

// A podcast that passes every check, used as the baseline: the cases below break it in chosen
// places, so the message they get can be traced to that change.
feed_project ready_podcast() {
    feed_project p;
    p.kind = feed_kind::podcast;
    p.name = "Show";
    p.channel = channel_template(feed_kind::podcast);
    // The category needs a real name from the list the test passes to export_problem; the other
    // fields just have to be filled.
    for (auto& f : p.channel) f.value = f.key == "itunes:category" ? "TV & Film" : "v";
    for (int i = 0; i < 2; ++i) {
        field_list item = new_item(feed_kind::podcast, {});
        // This fills the whole item, so it must run before the lines below give the fields with
        // their own rules an acceptable value.
        for (auto& f : item) f.value = "v";
        // The titles come out as "Episode 1" and "Episode 2", which the expected messages quote to
        // say which item is at fault.
        item[0].value = "Episode " + std::to_string(i + 1);
        // Positions follow the podcast item template: index 4 is itunes:explicit and index 7 is
        // itunes:duration. If the template is reordered, these lines fill the wrong fields.
        item[4].value = "clean";
        item[7].value = "01:02:03";
        // The media entry lands after the template fields, which is why the cases below can reach
        // it with back() and remove it with pop_back().
        set_media(item, {std::string(kMediaKey), "https://example.org/e.mp3", media_details{10, "audio/mpeg"}});
        p.items.push_back(item);
    }
    return p;
}

// A key that is not in the list changes nothing and raises no error, so a misspelt key in a case
// would leave the project ready for export.
void set(field_list& fields, const std::string& key, const std::string& value) {
    for (auto& f : fields)
        if (f.key == key) f.value = value;
}

TEST(ExportChecks, TheFirstProblemIsNamed) {
    const std::vector<std::string> categories = {"Arts", "TV & Film"};
    // Works on a fresh project each time, so no case sees the changes made by another.
    const auto changed = [](const std::function<void(feed_project&)>& change) {
        feed_project p = ready_podcast();
        change(p);
        return p;
    };
    const struct {
        const char* what;
        feed_project project;
        const char* problem;  // empty: it can be written
    } cases[] = {
        {"ready", ready_podcast(), ""},
        {"no items", changed([](feed_project& p) { p.items.clear(); }), ""},
        {"an empty channel field", changed([](feed_project& p) { set(p.channel, "itunes:email", ""); }),
         "You need to fill out itunes:email."},
        {"a control character in the channel", changed([](feed_project& p) { set(p.channel, "title", "a\x01"); }),
         "The title of the feed holds a character that an RSS file cannot hold."},
        {"an empty item field", changed([](feed_project& p) { set(p.items[1], "guid", ""); }),
         "you need to fill out guid of item Episode 2 first."},
        {"an empty media address", changed([](feed_project& p) { p.items[0].back().value = ""; }),
         "you need to fill out Media url of item Episode 1 first."},
        {"a control character in an item", changed([](feed_project& p) { set(p.items[0], "description", "\x0c"); }),
         "The description of item Episode 1 holds a character that an RSS file cannot hold."},
        {"a bad duration", changed([](feed_project& p) { set(p.items[0], "itunes:duration", "5:07"); }),
         "Invalid format for 5:07 of item itunes:duration. Format should be either just seconds(below 60), "
         "mm:ss(minute:seconds), or hh:mm:ss(hour:minute:second). All figures should be double figures, or 01, 02 "
         "ETC when required. See the documentation for more information."},
        {"explicit in capitals", changed([](feed_project& p) { set(p.items[0], "itunes:explicit", "Yes"); }),
         "Invalid entry for Yes of item itunes:explicit. Must be either yes, no, or clean. All lower case, with no "
         "spaces or punctuation."},
        {"no file", changed([](feed_project& p) { p.items[1].pop_back(); }),
         "A file has yet to be associated with item Episode 2."},
        {"the first item's missing file before the second item's empty field",
         changed([](feed_project& p) {
             // Item 1 lacks its file and item 2 has an empty link. The message is about item 1, so
             // an item goes through all its checks before the next one is looked at.
             p.items[0].pop_back();
             set(p.items[1], "link", "");
         }),
         "A file has yet to be associated with item Episode 1."},
        {"a category in other letter case", changed([](feed_project& p) { set(p.channel, "itunes:category", "arts"); }),
         "Invalid entry for itunes;category. Please see the docs for a list of valid categories."},
        {"an item problem comes before the category",
         changed([](feed_project& p) {
             set(p.channel, "itunes:category", "none");
             set(p.items[0], "itunes:explicit", "maybe");
         }),
         "Invalid entry for maybe of item itunes:explicit. Must be either yes, no, or clean. All lower case, with no "
         "spaces or punctuation."},
    };
    // A project without a problem yields nullopt, which value_or turns into the empty text that
    // the table uses for "it can be written".
    for (const auto& c : cases) EXPECT_EQ(export_problem(c.project, categories).value_or(""), c.problem) << c.what;

    // A text feed needs no file and has no category.
    feed_project text;
    text.channel = channel_template(feed_kind::text);
    for (auto& f : text.channel) f.value = "v";
    field_list item = new_item(feed_kind::text, {});
    for (auto& f : item) f.value = "v";
    text.items = {item};
    // The category list is empty, so if a text feed were checked for a category, no value could
    // pass.
    EXPECT_EQ(export_problem(text, {}), std::nullopt);
}

// The shipped list holds exactly Apple's category names, letter case and punctuation included.
TEST(ExportChecks, ShippedCategoriesAreApplesNames) {
    const char* shared = std::getenv("QUILLET_SHARED_DIR");
    // A path must not be built from a null pointer, so an unset variable is replaced by an empty
    // text here and turned into a skip below.
    const std::filesystem::path reference =
        std::filesystem::path(shared ? shared : "") / "data" / "apple-podcast-categories.txt";
    // The variable is tested as well as the file: when it is unset the path is relative, and could
    // by chance exist under the working directory.
    if (!shared || !std::filesystem::exists(reference)) GTEST_SKIP() << "the reference list is not present";
    std::vector<std::string> expected;
    std::istringstream lines(quillet::platform::read_file(reference));
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    // Checks the reference itself before it is used, so a shortened file is reported as such
    // rather than as a fault in the shipped list.
    ASSERT_EQ(expected.size(), 110u);
    // Comparing the vectors also compares the order, so the shipped names must stand in the same
    // sequence as the reference.
    EXPECT_EQ(quillet::read_categories(), expected);
}

}  // namespace
