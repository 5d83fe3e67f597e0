// The settings screen driven through its handlers: what it shows, what saving
// stores, the interval for every feed and a new save path.
#include "ui_fixture.h"

#include "core/settings/hotkey_table.h"
#include "core/settings/settings_file.h"
#include "platform/protect.h"
#include "ui/global_hotkeys.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/widgets/named_check_box.h"

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

using shown = dialog_answers::shown;

class SettingsScreen : public WindowTest {
protected:
    // Builds the window only when the test has not done so, so it can be called again after a save
    // has closed the screen. The reference holds only while that screen is open; a closed one must
    // be opened again.
    ui::settings_screen& open_settings() {
        if (!frame) open();
        frame->pulse().stop();  // no check may start behind the test's back
        main().run(ui::main_command::settings);
        return *top<ui::settings_screen>();
    }
    // Saves with the answer given to every question, and waits for work off the window thread.
    std::vector<shown> save(ui::settings_screen& screen, int answer = wxID_YES) {
        dialog_answers answers;
        answers.answer = answer;
        screen.save();
        // A save ends in one of two ways: the screen closes, or it stays open after a failure and
        // is no longer busy. is_open() is asked first, so busy() is never called on a screen that
        // has closed.
        pump_until([&] { return !frame->screens().is_open(&screen) || !screen.busy(); }, 10000);
        return answers.seen;
    }
    // Reads the record from disk under the given save path, so it shows what was written and not
    // what the state holds. The key must be in the state, since the folder is worked out from its
    // record.
    ordered_json stored_record(const std::string& key, const fs::path& save_path) {
        return ordered_json::parse(read_file(feed_folder(save_path, *state.feeds.get(key)) / "url.dat"));
    }
    // The file is one JSON array, so values are found by position: 3 is the save path, 10 the
    // number of recent items, 12 the notifications.
    ordered_json stored_settings() { return ordered_json::parse(read_file(state.run.settings_file)); }
};

TEST_F(SettingsScreen, OpensOnTheStoredDefaults) {
    // The fixture turns these two sounds off to keep the tests quiet; they go back on here so the
    // boxes show the real defaults.
    state.settings.update([](user_settings& u) {
        u.play_close_sound = true;
        u.play_load_complete_sound = true;
    });
    // Listens before the screen opens, and the short pump after it gives a late message time to
    // appear, so an empty list means that nothing was said.
    dialog_answers answers;
    auto& s = open_settings();
    pump_for(50);
    EXPECT_TRUE(answers.seen.empty()) << "nothing falls back with the defaults";
    std::vector<bool> checked;
    for (int i = 0; i < 9; ++i) checked.push_back(s.box(i).GetValue());
    EXPECT_EQ(checked, (std::vector<bool>{false, false, false, false, true, false, true, true, true}));
    EXPECT_EQ(s.notifications().current_row(), 0);
    EXPECT_EQ(s.intervals().row_text(s.intervals().current_row()), "2 hourly");
    EXPECT_EQ(s.recent_limits().row_text(s.recent_limits().current_row()), "20");
    EXPECT_EQ(s.save_path_field().GetValue().utf8_string(), savepath.string());
    EXPECT_FALSE(s.save_path_field().IsEditable()) << "only \"Set save path.\" changes it";
    EXPECT_EQ(s.first_focus(), &s.box(0));
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
}

TEST_F(SettingsScreen, YesStoresTheScreenAndWritesTheFileNoDiscardsIt) {
    auto& s = open_settings();
    s.box(3).SetValue(true);  // Start Maximized.
    s.box(4).SetValue(true);  // the updated sound, over another file
    s.notifications().focus_row(1);
    // Row 9 is every day, stored as 24 x 3600 = 86400 seconds. Row 4 of the limits below is 50
    // items.
    s.intervals().focus_row(9);
    s.recent_limits().focus_row(4);
    // Changed behind the open screen, so "ding.ogg" can be in the settings afterwards only because
    // saving the ticked box put it there.
    state.settings.update([](user_settings& u) { u.feed_updated_sound = "other.ogg"; });
    EXPECT_EQ(save(s), (std::vector<shown>{{"Question.", "Would you like to save your changes?"}}));
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    const user_settings u = state.settings.copy();
    EXPECT_TRUE(u.start_maximised);
    EXPECT_EQ(u.feed_updated_sound, "ding.ogg");
    EXPECT_EQ(u.notifications, "On Favorite feeds only.");
    EXPECT_EQ(u.check_interval, 86400);
    EXPECT_EQ(stored_settings()[10], 50);
    EXPECT_EQ(stored_settings()[12], "On Favorite feeds only.");

    auto& again = open_settings();
    again.box(3).SetValue(false);
    EXPECT_EQ(save(again, wxID_NO).size(), 1u);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(state.settings.get(&user_settings::start_maximised)) << "No keeps what was stored";
}

TEST_F(SettingsScreen, ASettingsFileThatCannotBeWrittenKeepsTheScreenOpen) {
    auto& s = open_settings();
    const fs::path good = state.run.settings_file;
    // A plain file stands where the path needs a folder, so the write fails whatever rights the
    // user running the tests has.
    write_file(home.documents() / "a file", "x");
    state.run.settings_file = home.documents() / "a file" / "settings.dat";
    const auto seen = save(s);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].caption, "Error!");
    // Only the start is compared, since the reason that follows the colon is not fixed here.
    EXPECT_EQ(seen[1].message.rfind("Your settings could not be saved: ", 0), 0u) << seen[1].message;
    EXPECT_EQ(top<ui::settings_screen>(), &s);
    // The same screen is saved again once the path is good, which shows that the failed save left
    // it usable.
    state.run.settings_file = good;
    save(s);
    EXPECT_TRUE(main_is_on_top()) << "Yes can be tried again";
}

TEST_F(SettingsScreen, StoredValuesWithoutARowOpenOnDefaultsAndSaySo) {
    // Neither 5000 seconds nor 7 items has a row in its list, so both lists have to fall back, to
    // 7200 seconds and 20 items.
    state.settings.update([](user_settings& u) {
        u.check_interval = 5000;
        u.recent_limit = 7;
    });
    // The update above accounts for the interval and the item count in the warning. The
    // introduction sound is in neither, so it is this file that brings it in.
    write_file(state.run.settings_file, R"(["ding.ogg", "none", 7200, ")" + savepath.string() + R"(", 0, 0, "yes"])");
    open();
    dialog_answers answers;
    auto& s = open_settings();
    EXPECT_EQ(s.intervals().row_text(s.intervals().current_row()), "2 hourly");
    EXPECT_EQ(s.recent_limits().row_text(s.recent_limits().current_row()), "20");
    EXPECT_EQ(answers.seen,
              (std::vector<shown>{{"Warning.",
                                   "Some of your stored settings could not be used, so the screen shows the defaults "
                                   "for the check interval, the number of recent items, the introduction sound."}}));
}

TEST_F(SettingsScreen, SetThisTimeOnAllKeepsBlocksAndSavesEveryRecord) {
    state.feeds.put(record("k1", "Open", "rss"));
    auto blocked = record("k2", "Blocked", "rss");
    blocked.blocked = true;
    // Seconds since 1970, many decades ahead. A due time worked out again from now plus a day
    // would be far smaller, so an overwritten block shows.
    blocked.next_check_due = 4e9;
    state.feeds.put(blocked);
    auto& s = open_settings();
    s.intervals().focus_row(9);  // every day
    // Taken before the call, so now plus the interval, whenever the work gets to it, cannot be
    // less than this plus 86400.
    const double before = epoch_seconds();
    dialog_answers answers;
    s.set_interval_on_all();
    // The records are written off the window thread and the message comes at the end, so the files
    // are read only after it has been seen.
    ASSERT_TRUE(pump_until([&] { return !answers.seen.empty(); }, 10000));
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Great!",
                                                 "I've set all of your feeds to the selected setting. this will take "
                                                 "affect after the next time they update. You can force this by going "
                                                 "to the context menu or clicking on the actions button."}}));
    EXPECT_EQ(stored_record("k1", savepath)["checklimit"], 86400);
    // Despite its name, "last_check" holds the time the next check is due: it is next_check_due of
    // the record in the state.
    EXPECT_GE(stored_record("k1", savepath)["last_check"].get<double>(), before + 86400);
    EXPECT_EQ(stored_record("k2", savepath)["checklimit"], 86400);
    EXPECT_EQ(stored_record("k2", savepath)["last_check"], 4e9) << "the block holds";
    EXPECT_EQ(state.settings.get(&user_settings::check_interval), 7200) << "until the screen is saved";
    EXPECT_EQ(top<ui::settings_screen>(), &s);
}

// With no record to write there is still an end to report; without the message the user could not
// tell that the button did anything.
TEST_F(SettingsScreen, SetThisTimeOnAllWithNoFeedsSaysTheSame) {
    auto& s = open_settings();
    dialog_answers answers;
    s.set_interval_on_all();
    ASSERT_TRUE(pump_until([&] { return !answers.seen.empty(); }, 10000));
    EXPECT_EQ(answers.seen[0].caption, "Great!");
}

TEST_F(SettingsScreen, AFolderThatCannotBeTheSavePathChangesNothing) {
    auto& s = open_settings();
    write_file(home.home() / "a file", "x");
    // Takes the place of the folder dialog, so the test decides what was picked. An empty
    // optional, as used further down, means cancelled.
    s.choose_folder = [&] { return std::optional<fs::path>(home.home() / "a file"); };
    dialog_answers answers;
    s.choose_save_path();
    EXPECT_EQ(answers.seen,
              (std::vector<shown>{{"OOPS!", (home.home() / "a file").string() + " is a file, not a folder."}}));
    EXPECT_EQ(s.chosen_save_path(), savepath);
    EXPECT_EQ(s.save_path_field().GetValue().utf8_string(), savepath.string());

    s.choose_folder = [] { return std::optional<fs::path>(); };  // cancelled
    s.choose_save_path();
    // Still the one message from the first try: cancelling says nothing.
    EXPECT_EQ(answers.seen.size(), 1u);
}

TEST_F(SettingsScreen, NoAfterChoosingAPathKeepsTheOldOne) {
    auto& s = open_settings();
    const fs::path elsewhere = home.home() / "elsewhere";
    fs::create_directories(elsewhere);
    s.choose_folder = [&] { return std::optional<fs::path>(elsewhere); };
    s.choose_save_path();
    EXPECT_EQ(s.save_path_field().GetValue().utf8_string(), elsewhere.string());
    // Choosing a path changes only the screen; it reaches the state when the screen is saved.
    // After No the old path is in force, and a newly opened screen shows it again.
    save(s, wxID_NO);
    EXPECT_EQ(state.save_path(), savepath);
    EXPECT_EQ(open_settings().save_path_field().GetValue().utf8_string(), savepath.string());
}

// A blocked feed is never saved by a check: without writing the store at once it
// would be missing under the new path at the next start.
TEST_F(SettingsScreen, ANewSavePathGetsEveryFeedAndTheDownloadsWhenAsked) {
    state.feeds.put(record("k1", "Open", "rss"));
    auto blocked = record("k2", "Blocked", "rss");
    blocked.blocked = true;
    blocked.next_check_due = 4e9;
    state.feeds.put(blocked);
    // Puts both feeds under the old path before the window opens, since its loader starts with it.
    for (const char* key : {"k1", "k2"}) save_feed(state.store, key, state.feeds.get(key)->feed.whole().get());
    write_file(feed_folder(savepath, blocked) / "downloads" / "episode.mp3", "audio");
    open();
    auto& s = open_settings();
    const fs::path elsewhere = home.home() / "elsewhere";
    fs::create_directories(elsewhere);
    s.choose_folder = [&] { return std::optional<fs::path>(elsewhere); };
    s.choose_save_path();
    const auto seen = save(s);
    // Yes is given to each box: first whether to save, then whether to move the downloads, then
    // the report of success.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].message,
              "Would you like to move your downloaded episodes to the new save path too? If you "
              "answer No, they stay in " +
                  savepath.string() + ".");
    EXPECT_EQ(seen[2], (shown{"Success!", "Your save path is now " + elsewhere.string() +
                                              ". The records and cached feeds of your 2 feeds were written there. "
                                              "Your downloads were moved there too. Nothing else was removed from " +
                                              savepath.string() + "."}));
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(state.save_path(), elsewhere);
    EXPECT_EQ(stored_settings()[3], elsewhere.string());
    // "noupdate" is the block as stored on disk. Together with feed.dat it shows that the blocked
    // feed was written too, not only the one a later check would save.
    EXPECT_EQ(stored_record("k2", elsewhere)["noupdate"], true);
    EXPECT_TRUE(fs::exists(feed_folder(elsewhere, blocked) / "feed.dat"));
    EXPECT_EQ(read_file(feed_folder(elsewhere, blocked) / "downloads" / "episode.mp3"), "audio");
}

TEST_F(SettingsScreen, KeyAndSecretAreStoredProtectedAndNeverShown) {
    auto& s = open_settings();
    EXPECT_EQ(s.key_field().GetToolTipText(), "No key is stored.");
    // ChangeValue sends no text event, unlike SetValue, so the screen has to read the fields when
    // it saves.
    s.key_field().ChangeValue("ABCDEFGHIJ0123456789");
    s.secret_field().ChangeValue("not a secret");
    // The blank in the secret is what gets refused. The screen stays open with the good key still
    // in its field, so only the secret is entered again below.
    const auto refused = save(s);
    EXPECT_EQ(refused.back(), (shown{"Error.",
                                     "The podcast index API secret can hold only letters, digits and signs, "
                                     "without blanks."}));
    EXPECT_EQ(top<ui::settings_screen>(), &s);
    s.secret_field().ChangeValue("secretSecret0123456789");
    save(s);
    const user_settings u = state.settings.copy();
    ASSERT_TRUE(u.posting_key && u.posting_token);
    EXPECT_EQ(platform::unprotect(*u.posting_key), "ABCDEFGHIJ0123456789");
    // Searches the raw file for the start of the secret, which must not be there in plain text.
    EXPECT_EQ(read_file(state.run.settings_file).find("secretSecret"), std::string::npos);

    auto& again = open_settings();
    EXPECT_EQ(again.key_field().GetValue(), "");
    EXPECT_EQ(again.secret_field().GetValue(), "");
    EXPECT_EQ(again.secret_field().GetToolTipText(), "A secret is stored. Leave this field empty to keep it.");
    save(again);
    // Compares the protected value itself with the one from the first save, so saving with empty
    // fields must leave it as it was.
    EXPECT_EQ(state.settings.get(&user_settings::posting_token), u.posting_token) << "an empty field keeps it";
}

TEST_F(SettingsScreen, SavingAppliesTheHotKeySwitchAtOnce) {
    // Combinations no other test takes, since tests may share one display.
    state.settings.update([](user_settings& u) {
        // The checks below ask for indexes 0 to 4, which are these five only while the list starts
        // out empty. This class does not fill it, so the test must not add the default keys first.
        for (int key : {'J', 'K', 'L', 'M', 'N'})
            u.global_hotkeys.push_back(make_hotkey({.alt = true, .shift = true, .windows = true}, key));
    });
    auto& s = open_settings();
    s.box(0).SetValue(true);
    save(s);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(frame->hotkeys().is_registered(i)) << i;
    // Saved again with the switch on, the earlier registration is replaced, not refused.
    EXPECT_EQ(save(open_settings()).size(), 1u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(frame->hotkeys().is_registered(i)) << i;
    auto& off = open_settings();
    off.box(0).SetValue(false);
    save(off);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(frame->hotkeys().is_registered(i)) << i;
}

}  // namespace

namespace {

TEST_F(SettingsScreen, ScreenReaderSeesEveryControlNamed) {
    // The version becomes part of the window title, and the walk finds the window by that title.
    // The process id keeps it apart from windows of tests running beside this one, and it must be
    // set before open() builds the title.
    state.run.version = "settings-" + std::to_string(getpid());
    setenv("QUILLET_MAKER_BASE", "http://127.0.0.1:9", 1);
    state.settings.update([](user_settings& u) {
        const auto keys = default_hotkeys();
        u.global_hotkeys.assign(keys.begin(), keys.end());
    });
    open();
    frame->pulse().stop();
    dialog_answers answers;  // no box is expected, but none may block the walk
    const std::string title = frame->GetTitle().utf8_string();
    const struct {
        const char* what;
        ui::main_command command;
    } screens[] = {
        {"settings", ui::main_command::settings},
        {"keyboard", ui::main_command::keyboard},
        {"feedback", ui::main_command::feedback},
    };
    for (const auto& s : screens) {
        main().run(s.command);
        // Without this a screen that failed to open would pass unnoticed, as the walk would go
        // over the main screen instead.
        ASSERT_FALSE(main_is_on_top()) << s.what;
        // Lets the new screen be laid out and reach the accessibility tree before that is read.
        pump_for(200);
        const auto unnamed = unnamed_focusable_controls(title);
        EXPECT_TRUE(unnamed.empty()) << s.what << ": " << ::testing::PrintToString(unnamed);
        // Goes back to the main screen for the next round. This way out asks nothing, not even on
        // the settings screen, or the last check on `answers` would fail.
        frame->screens().close_to_bottom();
    }
    EXPECT_TRUE(answers.seen.empty());
    // The environment belongs to the whole process, so the local address would otherwise stay in
    // force for the tests that run after this one.
    unsetenv("QUILLET_MAKER_BASE");
}

}  // namespace
