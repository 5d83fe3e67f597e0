// The settings screen's controls as values: what they show for stored settings,
// what saving stores, and what falls back to the defaults.
#include "core_fixture.h"

#include "core/settings/settings_file.h"
#include "core/settings/settings_form.h"
#include "platform/protect.h"

namespace fs = std::filesystem;

namespace quillet::testing {
namespace {

// Takes stored settings to the controls of the settings screen and back again. read_form turns a
// user_settings into ticks and row numbers and lists what it had to replace by a default;
// apply_form writes a form into a user_settings. Typed keys first go through
// protect_typed_secrets, whose result apply_form takes as a separate argument. Apart from
// unreadable_settings, which reads a file in the fixture's home, the tests work on plain values.
class SettingsForm : public CoreTest {};

TEST_F(SettingsForm, DefaultsOpenOnTheStoredDefaults) {
    const form_reading r = read_form(user_settings{});
    // The whole form is compared, so a field not set here must be read from default settings as
    // the value it has in a new form.
    settings_form expected;
    expected.feed_updated_sound = true;
    expected.intro_sound = true;
    expected.close_sound = true;
    expected.load_complete_sound = true;
    expected.notification_row = 0;  // "Never."
    expected.interval_row = 7;      // "2 hourly"
    expected.recent_row = 1;        // "20"
    EXPECT_EQ(r.form, expected);
    EXPECT_TRUE(r.defaulted.empty());
}

// Each control shows its own setting, and saving stores it back.
TEST_F(SettingsForm, EachControlMapsToItsSetting) {
    // Each row changes one stored setting and looks at the one control that should show it, so a
    // setting wired to the wrong control fails under its own name.
    const struct {
        const char* control;
        std::function<void(user_settings&)> store;
        std::function<bool(const settings_form&)> shows;
    } cases[] = {
        {"global keystrokes", [](user_settings& s) { s.global_hotkeys_enabled = true; },
         [](const settings_form& f) { return f.global_hotkeys; }},
        {"autoplay", [](user_settings& s) { s.autoplay = true; }, [](const settings_form& f) { return f.autoplay; }},
        {"compressed view", [](user_settings& s) { s.compact_item_view = true; },
         [](const settings_form& f) { return f.compact_item_view; }},
        {"start maximized", [](user_settings& s) { s.start_maximised = true; },
         [](const settings_form& f) { return f.start_maximised; }},
        {"feed updated sound off", [](user_settings& s) { s.feed_updated_sound = "none"; },
         [](const settings_form& f) { return !f.feed_updated_sound; }},
        {"another updated sound counts as on", [](user_settings& s) { s.feed_updated_sound = "other.ogg"; },
         [](const settings_form& f) { return f.feed_updated_sound; }},
        {"feed checked sound", [](user_settings& s) { s.feed_checked_sound = "checked.ogg"; },
         [](const settings_form& f) { return f.feed_checked_sound; }},
        {"intro sound off", [](user_settings& s) { s.play_intro_sound = false; },
         [](const settings_form& f) { return !f.intro_sound; }},
        {"exit sound off", [](user_settings& s) { s.play_close_sound = false; },
         [](const settings_form& f) { return !f.close_sound; }},
        {"load complete sound off", [](user_settings& s) { s.play_load_complete_sound = false; },
         [](const settings_form& f) { return !f.load_complete_sound; }},
        {"notifications", [](user_settings& s) { s.notifications = "On Favorite feeds only."; },
         [](const settings_form& f) { return f.notification_row == 1; }},
        {"interval", [](user_settings& s) { s.check_interval = 86400; },
         [](const settings_form& f) { return f.interval_row == 9; }},
        {"recent list", [](user_settings& s) { s.recent_limit = 50; },
         [](const settings_form& f) { return f.recent_row == 4; }},
    };
    for (const auto& c : cases) {
        // Fresh settings for each row keep one change from showing up in the next.
        user_settings stored;
        c.store(stored);
        const form_reading r = read_form(stored);
        EXPECT_TRUE(c.shows(r.form)) << c.control;
        EXPECT_TRUE(r.defaulted.empty()) << c.control;
        // Saving the form unchanged gives the same setting back (sounds by their own file names).
        user_settings saved;
        // The target starts from defaults, so the changed value can only have come through the
        // form. The empty second argument means that no secrets were typed.
        apply_form(r.form, {}, saved);
        EXPECT_TRUE(c.shows(read_form(saved).form)) << c.control;
    }
}

TEST_F(SettingsForm, SavingStoresTheRowsValuesAndTheSoundFiles) {
    settings_form f;
    f.feed_updated_sound = true;
    f.feed_checked_sound = true;
    f.start_maximised = true;
    f.notification_row = 1;
    f.interval_row = 10;
    f.recent_row = 4;
    user_settings s;
    // The form knows only on and off, so saving a ticked box replaces this file name with the
    // standard one.
    s.feed_updated_sound = "other.ogg";
    s.save_path = "/kept";
    apply_form(f, {}, s);
    EXPECT_EQ(s.feed_updated_sound, "ding.ogg");
    EXPECT_EQ(s.feed_checked_sound, "checked.ogg");
    EXPECT_TRUE(s.start_maximised);
    EXPECT_EQ(s.notifications, "On Favorite feeds only.");
    EXPECT_EQ(s.check_interval, 604800);
    EXPECT_EQ(s.recent_limit, 50);
    EXPECT_EQ(s.save_path, "/kept") << "the save path changes only once the feeds are written there";
    // The settings are stored as a list whose places have fixed meanings; index 10 is the limit of
    // recent items. A JSON text "50" would not equal the number 50.
    EXPECT_EQ(settings_to_json(s)[10], 50) << "stored as a number";

    // The same settings are used again, so cleared boxes have to overwrite the sounds and the
    // maximized state stored above.
    f = settings_form{};
    apply_form(f, {}, s);
    EXPECT_EQ(s.feed_updated_sound, "none");
    EXPECT_EQ(s.feed_checked_sound, "none");
    EXPECT_FALSE(s.start_maximised);
}

TEST_F(SettingsForm, StoredValuesWithoutARowFallBackToTheDefaults) {
    user_settings s;
    // None of these three values has a row on the screen. Each falls back to its default row and
    // is not rounded to a neighbour: 5000 seconds ends up at row 7, the two-hourly one.
    s.check_interval = 5000;
    s.notifications = "Sometimes.";
    s.recent_limit = 25;
    const form_reading r = read_form(s);
    EXPECT_EQ(r.form.interval_row, 7);
    EXPECT_EQ(r.form.notification_row, 0);
    EXPECT_EQ(r.form.recent_row, 1);
    // The names come in a fixed order of their own, not in the order in which the values were set
    // above.
    EXPECT_EQ(r.defaulted, (std::vector<std::string>{"the notification setting", "the check interval",
                                                     "the number of recent items"}));
    EXPECT_EQ(defaults_notice(r.defaulted),
              "Some of your stored settings could not be used, so the screen shows the defaults for the notification "
              "setting, the check interval, the number of recent items.");
    EXPECT_EQ(defaults_notice({}), "");
}

TEST_F(SettingsForm, UnreadableStoredSettingsAreNamed) {
    const fs::path file = home.documents() / "Quillet RSS Settings.dat";
    // A list that stops early is no error, and neither is a missing file. Only a value of the
    // wrong type is named: "often" stands where the row above has 60 seconds, so the check
    // interval is reported. If the content is not a JSON list at all, no single setting can be
    // picked out and one name stands for all of them.
    const struct {
        const char* what;
        std::optional<std::string> content;
        std::vector<std::string> expected;
    } cases[] = {
        {"no file", std::nullopt, {}},
        {"a short list", R"(["ding.ogg", "none", 60])", {}},
        {"each wrong type is named alone",
         R"(["ding.ogg", "none", "often", "/x", 0, 0, true, true, 50, true, 5, [], 7])",
         {"the check interval", "the notification setting"}},
        {"a number too large is brought into range, not refused", R"(["ding.ogg", "none", 1e300])", {}},
        {"not JSON", "{{{", {"every setting"}},
        {"no list", R"({"a": 1})", {"every setting"}},
    };
    for (const auto& c : cases) {
        // The file is removed first, so that the row without content really finds none.
        fs::remove(file);
        if (c.content) write_file(file, *c.content);
        EXPECT_EQ(unreadable_settings(file), c.expected) << c.what;
    }
}

TEST_F(SettingsForm, TypedSecretsAreStoredProtectedAndEmptyFieldsKeepTheStoredOnes) {
    settings_form f;
    // The blanks around the key are typed on purpose: they are trimmed before protection, as the
    // comparison after unprotect shows.
    f.directory_key = " ABCDEFGHIJ0123456789 ";
    f.directory_secret = "secret$With^Signs0123";
    user_settings s;
    // An older secret is in place to show that a typed one replaces it.
    s.posting_token = platform::protect("old secret");
    apply_form(f, protect_typed_secrets(f), s);
    // Both are dereferenced below, so the test must end here if either is absent.
    ASSERT_TRUE(s.posting_key && s.posting_token);
    EXPECT_TRUE(platform::is_protected(*s.posting_key));
    EXPECT_EQ(platform::unprotect(*s.posting_key), "ABCDEFGHIJ0123456789");
    EXPECT_EQ(platform::unprotect(*s.posting_token), "secret$With^Signs0123");
    // The first ten characters are enough to find the key anywhere in the stored text.
    EXPECT_EQ(settings_to_json(s).dump().find("ABCDEFGHIJ"), std::string::npos) << "nothing stored in the clear";

    const auto stored_key = s.posting_key;
    const settings_form empty;
    // An empty field means "leave as it is", not "remove". This matters because the screen never
    // fills in the stored key, so an untouched field is empty on each saving.
    apply_form(empty, protect_typed_secrets(empty), s);
    EXPECT_EQ(s.posting_key, stored_key);
    EXPECT_EQ(read_form(s).form.directory_key, "") << "the screen shows nothing of a stored key";
}

TEST_F(SettingsForm, SecretsWithBlanksInsideAreRefused) {
    // Blanks alone count as nothing typed, while a blank or tab between characters is refused, as
    // is any byte outside ASCII. The accented text is split in two because a hex escape takes in
    // every hex digit after it, and the c of "cret" is one.
    const struct {
        std::string key, secret;
        std::optional<std::string> problem;
    } cases[] = {
        {"", "", std::nullopt},
        {"  ", "", std::nullopt},  // only blanks: nothing typed
        {"AB CD", "", "The podcast index API key can hold only letters, digits and signs, without blanks."},
        {"ABCD", "a\tb", "The podcast index API secret can hold only letters, digits and signs, without blanks."},
        {"ABCD",
         "s\xC3\xA9"
         "cret",
         "The podcast index API secret can hold only letters, digits and signs, without blanks."},
    };
    for (const auto& c : cases) {
        settings_form f;
        f.directory_key = c.key;
        f.directory_secret = c.secret;
        EXPECT_EQ(form_problem(f), c.problem) << c.key << " / " << c.secret;
    }
}

}  // namespace
}  // namespace quillet::testing
