#include "core_fixture.h"

#include "core/settings/settings_file.h"
#include "core/store/store_error.h"
#include "platform/protect.h"

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet::testing {
namespace {

class Settings : public CoreTest {
protected:
    fs::path documents_file() const { return home.documents() / "Quillet RSS Settings.dat"; }
    fs::path older_file() const { return home.documents() / "rss data" / "settings.dat"; }
    fs::path portable_file() const { return home.workdir() / "Quillet RSS Settings.dat"; }

    static std::string list_with_feedupdated(const std::string& sound) { return R"([")" + sound + R"("])"; }
};

TEST_F(Settings, ChoosesTheFileByTheFirstRuleThatApplies) {
    struct Case {
        const char* name;
        bool documents, older, portable_file;
        bool portable;
        const char* expected_sound;  // feedupdated read, or the default
        bool older_left;
    };
    const std::vector<Case> cases = {
        {"documents wins over older", true, true, false, false, "documents.ogg", true},
        {"older is moved", false, true, false, false, "older.ogg", false},
        {"portable reads the working directory", false, false, true, true, "portable.ogg", false},
        {"documents wins in portable mode", true, false, true, true, "documents.ogg", false},
        {"older wins over portable", false, true, true, true, "older.ogg", false},
        {"nothing anywhere", false, false, false, false, "ding.ogg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app_state fresh;
        fs::remove(documents_file());
        fs::remove(older_file());
        fs::remove(portable_file());
        if (c.documents) write_file(documents_file(), list_with_feedupdated("documents.ogg"));
        if (c.older) write_file(older_file(), list_with_feedupdated("older.ogg"));
        if (c.portable_file) write_file(portable_file(), list_with_feedupdated("portable.ogg"));
        fresh.run.portable = c.portable;
        load_settings(fresh.settings, fresh.run);
        EXPECT_EQ(fresh.settings.get(&user_settings::feed_updated_sound), c.expected_sound);
        EXPECT_EQ(fs::exists(older_file()), c.older_left);
        if (c.older && !c.documents) {
            EXPECT_EQ(fresh.run.settings_file, documents_file());
            EXPECT_EQ(read_file(documents_file()), list_with_feedupdated("older.ogg"));
        }
    }
}

TEST_F(Settings, AnOlderFileThatCannotBeMovedStaysInUseWhereItIs) {
    if (geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop root";
    write_file(older_file(), list_with_feedupdated("older.ogg"));
    fs::permissions(home.documents(), fs::perms::owner_write, fs::perm_options::remove);
    load_settings(state.settings, state.run);
    EXPECT_EQ(state.run.settings_file, older_file());
    EXPECT_EQ(state.settings.get(&user_settings::feed_updated_sound), "older.ogg");
    state.settings.update([](user_settings& s) { s.feed_updated_sound = "saved.ogg"; });
    EXPECT_NO_THROW(save_settings(state.settings, state.run));
    fs::permissions(home.documents(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_NE(read_file(older_file()).find("saved.ogg"), std::string::npos);
}

TEST_F(Settings, NoFileKeepsDefaults) {
    load_settings(state.settings, state.run);
    const user_settings s = state.settings.copy();
    EXPECT_EQ(s.save_path, (home.documents() / "rss data").string());
    EXPECT_EQ(s.feed_updated_sound, "ding.ogg");
    EXPECT_EQ(s.feed_checked_sound, "none");
    EXPECT_TRUE(s.global_hotkeys.empty());
    EXPECT_EQ(state.run.settings_file, documents_file());
}

TEST_F(Settings, AShortListSetsOnlyItsItems) {
    write_file(documents_file(), R"(["a.ogg", "checked.ogg", 60])");
    load_settings(state.settings, state.run);
    const user_settings s = state.settings.copy();
    EXPECT_EQ(s.feed_updated_sound, "a.ogg");
    EXPECT_EQ(s.feed_checked_sound, "checked.ogg");
    EXPECT_EQ(s.check_interval, 60);
    EXPECT_EQ(s.notifications, "Never.");
    EXPECT_FALSE(s.start_maximised);
}

TEST_F(Settings, RoundTripOfEveryValue) {
    state.settings.update([](user_settings& s) {
        s.feed_updated_sound = "none";
        s.check_interval = 600;
        s.save_path = "/somewhere/else";
        s.posting_key = platform::protect("key");
        s.play_intro_sound = false;
        s.player_volume = 0.75;
        s.recent_limit = 5;
        s.recent_changes = {{"Feed: Ep", "http://f/"}};
        s.notifications = "Every feed.";
        s.autoplay = true;
        s.global_hotkeys_enabled = true;
        s.global_hotkeys = {{MOD_CONTROL | MOD_WIN, VK_UP, {false, true, false, true}}};
        s.boosted_volume = 0.3;
        s.stream_positions = {{"http://s/1", "/tmp/a.mp3", 1234}};
        s.compact_item_view = true;
    });
    state.run.settings_file = documents_file();
    save_settings(state.settings, state.run);
    const user_settings before = state.settings.copy();
    app_state fresh;
    load_settings(fresh.settings, fresh.run);
    const user_settings after = fresh.settings.copy();
    EXPECT_EQ(after.feed_updated_sound, before.feed_updated_sound);
    EXPECT_EQ(after.check_interval, before.check_interval);
    EXPECT_EQ(after.save_path, before.save_path);
    EXPECT_EQ(after.posting_key, before.posting_key);
    EXPECT_EQ(after.play_intro_sound, before.play_intro_sound);
    EXPECT_EQ(after.player_volume, before.player_volume);
    EXPECT_EQ(after.recent_changes, before.recent_changes);
    EXPECT_EQ(after.notifications, before.notifications);
    EXPECT_EQ(after.autoplay, before.autoplay);
    EXPECT_EQ(after.global_hotkeys, before.global_hotkeys);
    EXPECT_EQ(after.boosted_volume, before.boosted_volume);
    EXPECT_EQ(after.stream_positions, before.stream_positions);
    EXPECT_EQ(after.compact_item_view, before.compact_item_view);
}

TEST_F(Settings, AutoplayThatIsNoFlagStartsMaximised) {
    auto list = settings_to_json(state.settings.copy());
    list[13] = "yes";
    list[14] = false;
    write_file(documents_file(), list.dump());
    load_settings(state.settings, state.run);
    EXPECT_FALSE(state.settings.get(&user_settings::autoplay));
    EXPECT_TRUE(state.settings.get(&user_settings::start_maximised));

    list[13] = 1;  // the numbers 1 and 0 count as flags
    write_file(documents_file(), list.dump());
    app_state fresh;
    load_settings(fresh.settings, fresh.run);
    EXPECT_TRUE(fresh.settings.get(&user_settings::autoplay));
    EXPECT_FALSE(fresh.settings.get(&user_settings::start_maximised));
}

TEST_F(Settings, TokensAreNeverStoredInTheClear) {
    auto list = settings_to_json(state.settings.copy());
    list[4] = "clear-key-from-an-older-file";
    list[5] = "clear-token";
    write_file(documents_file(), list.dump());
    load_settings(state.settings, state.run);
    const user_settings s = state.settings.copy();
    ASSERT_TRUE(s.posting_key && s.posting_token);
    EXPECT_EQ(platform::unprotect(*s.posting_key), "clear-key-from-an-older-file");
    EXPECT_EQ(platform::unprotect(*s.posting_token), "clear-token");
    save_settings(state.settings, state.run);
    const std::string stored = read_file(documents_file());
    EXPECT_EQ(stored.find("clear-key"), std::string::npos);
    EXPECT_EQ(stored.find("clear-token"), std::string::npos);
}

// An entry of the wrong type falls back to its default alone; the entries after it
// are still read.
TEST_F(Settings, EachEntryFallsBackOnItsOwn) {
    auto list = settings_to_json(user_settings{});
    list[2] = "abc";
    list[3] = "/custom/save path";
    list[12] = "Every feed.";
    list[15] = true;
    list[17] = ordered_json::object();
    list[19] = true;
    write_file(documents_file(), list.dump());
    EXPECT_FALSE(load_settings(state.settings, state.run)) << "told that some entry was not used";
    const user_settings s = state.settings.copy();
    EXPECT_EQ(s.check_interval, 7200);
    EXPECT_EQ(s.save_path, "/custom/save path");
    EXPECT_EQ(s.notifications, "Every feed.");
    EXPECT_TRUE(s.global_hotkeys_enabled);
    EXPECT_EQ(s.boosted_volume, user_settings{}.boosted_volume);
    EXPECT_TRUE(s.compact_item_view);

    list[2] = 600;
    list[17] = 0.5;
    write_file(documents_file(), list.dump());
    app_state fresh;
    EXPECT_TRUE(load_settings(fresh.settings, fresh.run));
    EXPECT_EQ(fresh.settings.get(&user_settings::check_interval), 600);
}

// A file nobody may read (mode 000) cannot be copied aside: it is renamed aside, so the
// save at close writes a new file instead of over it. Root reads any file, so there the
// check runs in a child that has become another user.
TEST_F(Settings, AFileThatCannotBeReadIsRenamedAsideAndNeverWrittenOver) {
    const std::string stored = list_with_feedupdated("mine.ogg");
    write_file(documents_file(), stored);
    fs::permissions(documents_file(), fs::perms::none);
    for (const fs::path& folder : {home.home(), home.documents()}) fs::permissions(folder, fs::perms::all);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        app_state nobody;
        try {
            load_settings(nobody.settings, nobody.run);
            _exit(3);  // read after all: the test proves nothing
        } catch (const store_error&) {
        }
        if (!keep_unreadable_settings(nobody.run.settings_file, "2026-12-17")) _exit(4);
        save_settings(nobody.settings, nobody.run);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "this user reads a file of mode 000";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the file was neither kept nor saved";
    fs::path kept = documents_file();
    kept += " (unreadable, 2026-12-17)";
    ASSERT_TRUE(fs::exists(kept));
    fs::permissions(kept, fs::perms::owner_read);
    EXPECT_EQ(read_file(kept), stored);
    EXPECT_NE(read_file(documents_file()), stored) << "a new file was saved";

    // Where it could not be kept aside either, saving leaves it alone.
    write_file(documents_file(), stored);
    state.run.settings_file = documents_file();
    state.run.settings_file_kept_unread = true;
    EXPECT_THROW(save_settings(state.settings, state.run), store_error);
    EXPECT_EQ(read_file(documents_file()), stored);
}

TEST_F(Settings, AMalformedFileIsAnErrorAndChangesNothing) {
    for (const char* content : {"not json", R"({"a":1})", "[1, 2"}) {
        write_file(documents_file(), content);
        app_state fresh;
        EXPECT_THROW(load_settings(fresh.settings, fresh.run), store_error) << content;
        EXPECT_EQ(fresh.settings.get(&user_settings::feed_updated_sound), "ding.ogg");
        EXPECT_EQ(read_file(documents_file()), content);
    }
}

TEST_F(Settings, OutOfRangeNumbersAreBroughtIntoRangeAndDeepFilesRefused) {
    auto list = settings_to_json(user_settings{});
    list[2] = 1e300;      // check interval
    list[8] = -7;         // volume
    list[10] = 1e19;      // recent list length
    list[16] = ordered_json::array({ordered_json::array({1e20, -5, ordered_json::array({true, false, false, false})})});
    list[17] = 1e308;     // boosted volume
    list[18] = ordered_json::array({ordered_json::array({"http://s/", ordered_json::array({"/a.mp3", -1e300})})});
    write_file(documents_file(), list.dump());
    load_settings(state.settings, state.run);
    const user_settings s = state.settings.copy();
    EXPECT_EQ(s.check_interval, 366LL * 86400);
    EXPECT_EQ(s.player_volume, 0);
    EXPECT_EQ(s.recent_limit, 10000);
    ASSERT_EQ(s.global_hotkeys.size(), 1u);
    EXPECT_EQ(s.global_hotkeys[0].modifiers, 15u);
    EXPECT_EQ(s.global_hotkeys[0].key, 0);
    EXPECT_EQ(s.boosted_volume, 100);
    ASSERT_EQ(s.stream_positions.size(), 1u);
    EXPECT_EQ(s.stream_positions[0].position, 0);

    const std::string deep = std::string(70000, '[') + std::string(70000, ']');
    write_file(documents_file(), deep);
    app_state fresh;
    EXPECT_THROW(load_settings(fresh.settings, fresh.run), store_error);
    EXPECT_EQ(read_file(documents_file()), deep);
}

// A damaged or foreign file's recent list far beyond its limit is cut at load, the
// newest (the list's end) kept, so neither the window nor the next save gets the surplus.
TEST_F(Settings, ARecentListBeyondItsLimitIsCutToTheNewestAtLoad) {
    auto list = settings_to_json(user_settings{});
    list[10] = 50;
    ordered_json recent = ordered_json::array({"damaged, and long surplus"});
    for (int i = 1; i < 100000; ++i)
        recent.push_back(ordered_json::array({"Feed: Ep " + std::to_string(i), "http://f/" + std::to_string(i)}));
    list[11] = std::move(recent);
    write_file(documents_file(), list.dump());
    EXPECT_TRUE(load_settings(state.settings, state.run));
    const auto kept = state.settings.get(&user_settings::recent_changes);
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front(), (recent_item{"Feed: Ep 99950", "http://f/99950"}));
    EXPECT_EQ(kept.back(), (recent_item{"Feed: Ep 99999", "http://f/99999"}));

    save_settings(state.settings, state.run);
    EXPECT_EQ(ordered_json::parse(read_file(documents_file()))[11].size(), 50u);
}

TEST_F(Settings, CategoriesLoseLineEndsAndKeepOrder) {
    write_file(home.workdir() / "categories.dat", "Arts\r\nTV & Film\r\nTrue Crime\n");
    EXPECT_EQ(read_categories(), (std::vector<std::string>{"Arts", "TV & Film", "True Crime"}));
}

TEST_F(Settings, CategoriesThatAreNotUtf8AreAnError) {
    write_file(home.workdir() / "categories.dat", "Arts\n\xff\xfe\n");
    EXPECT_THROW(read_categories(), store_error);
}

}  // namespace
}  // namespace quillet::testing
