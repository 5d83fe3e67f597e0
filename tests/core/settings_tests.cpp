#include "core_fixture.h"

#include "platform/protect.h"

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
        int portable;
        const char* expected_sound;  // feedupdated read, or the default
        bool older_left;
    };
    const std::vector<Case> cases = {
        {"documents wins over older", true, true, false, 0, "documents.ogg", true},
        {"older is moved", false, true, false, 0, "older.ogg", false},
        {"portable reads the working directory", false, false, true, 1, "portable.ogg", false},
        {"documents wins in portable mode", true, false, true, 1, "documents.ogg", false},
        {"older wins over portable", false, true, true, 1, "older.ogg", false},
        {"nothing anywhere", false, false, false, 0, "ding.ogg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g.reset_defaults();
        fs::remove(documents_file());
        fs::remove(older_file());
        fs::remove(portable_file());
        if (c.documents) write_file(documents_file(), list_with_feedupdated("documents.ogg"));
        if (c.older) write_file(older_file(), list_with_feedupdated("older.ogg"));
        if (c.portable_file) write_file(portable_file(), list_with_feedupdated("portable.ogg"));
        g.portable = c.portable;
        EXPECT_EQ(wxf::load_settings(), g.setting(&settings::savepath));
        EXPECT_EQ(g.setting(&settings::feedupdated), c.expected_sound);
        EXPECT_EQ(fs::exists(older_file()), c.older_left);
        if (c.older && !c.documents) {
            EXPECT_EQ(g.settingspath, documents_file());
            EXPECT_EQ(read_file(documents_file()), list_with_feedupdated("older.ogg"));
        }
    }
}

TEST_F(Settings, NoFileKeepsDefaults) {
    EXPECT_EQ(wxf::load_settings(), (home.documents() / "rss data").string());
    const settings s = g.settings_copy();
    EXPECT_EQ(s.feedupdated, "ding.ogg");
    EXPECT_EQ(s.feedchecked, "none");
    EXPECT_TRUE(s.gkeys.empty());
    EXPECT_EQ(g.settingspath, documents_file());
}

TEST_F(Settings, AShortListSetsOnlyItsItems) {
    write_file(documents_file(), R"(["a.ogg", "checked.ogg", 60])");
    wxf::load_settings();
    const settings s = g.settings_copy();
    EXPECT_EQ(s.feedupdated, "a.ogg");
    EXPECT_EQ(s.feedchecked, "checked.ogg");
    EXPECT_EQ(s.checklimit, 60);
    EXPECT_EQ(s.windows_notes, "Never.");
    EXPECT_FALSE(s.startmax);
}

TEST_F(Settings, RoundTripOfEveryValue) {
    g.with_settings([](settings& s) {
        s.feedupdated = "none";
        s.checklimit = 600;
        s.savepath = "/somewhere/else";
        s.userkey = platform::protect("key");
        s.play_intro = false;
        s.volume = 0.75;
        s.stored_recent = 5;
        s.recentlist = {{"Feed: Ep", "http://f/"}};
        s.windows_notes = "Every feed.";
        s.autoplay = true;
        s.glk = true;
        s.gkeys = {{MOD_CONTROL | MOD_WIN, VK_UP, {false, true, false, true}}};
        s.boosted_volume = 0.3;
        s.streams = {{"http://s/1", saved_stream_position{"/tmp/a.mp3", 1234}}};
        s.compressed = true;
    });
    g.settingspath = documents_file();
    wxf::savesettings_real(g.settingspath);
    const settings before = g.settings_copy();
    g.reset_defaults();
    wxf::load_settings();
    const settings after = g.settings_copy();
    EXPECT_EQ(after.feedupdated, before.feedupdated);
    EXPECT_EQ(after.checklimit, before.checklimit);
    EXPECT_EQ(after.savepath, before.savepath);
    EXPECT_EQ(after.userkey, before.userkey);
    EXPECT_EQ(after.play_intro, before.play_intro);
    EXPECT_EQ(after.volume, before.volume);
    EXPECT_EQ(after.recentlist, before.recentlist);
    EXPECT_EQ(after.windows_notes, before.windows_notes);
    EXPECT_EQ(after.autoplay, before.autoplay);
    EXPECT_EQ(after.gkeys, before.gkeys);
    EXPECT_EQ(after.boosted_volume, before.boosted_volume);
    ASSERT_EQ(after.streams.size(), 1u);
    EXPECT_EQ(std::get<saved_stream_position>(after.streams[0].stream), (saved_stream_position{"/tmp/a.mp3", 1234}));
    EXPECT_EQ(after.compressed, before.compressed);
}

TEST_F(Settings, AutoplayThatIsNoFlagStartsMaximised) {
    auto list = wxf::settings_to_json(g.s);
    list[13] = "yes";
    list[14] = false;
    write_file(documents_file(), list.dump());
    wxf::load_settings();
    EXPECT_FALSE(g.setting(&settings::autoplay));
    EXPECT_TRUE(g.setting(&settings::startmax));

    list[13] = 1;  // the numbers 1 and 0 count as flags
    write_file(documents_file(), list.dump());
    g.reset_defaults();
    wxf::load_settings();
    EXPECT_TRUE(g.setting(&settings::autoplay));
    EXPECT_FALSE(g.setting(&settings::startmax));
}

TEST_F(Settings, TokensAreNeverStoredInTheClear) {
    auto list = wxf::settings_to_json(g.s);
    list[4] = "clear-key-from-an-older-file";
    list[5] = "clear-token";
    write_file(documents_file(), list.dump());
    wxf::load_settings();
    const settings s = g.settings_copy();
    ASSERT_TRUE(s.userkey && s.usertoken);
    EXPECT_EQ(platform::unprotect(*s.userkey), "clear-key-from-an-older-file");
    EXPECT_EQ(platform::unprotect(*s.usertoken), "clear-token");
    wxf::savesettings_real(g.settingspath);
    const std::string stored = read_file(documents_file());
    EXPECT_EQ(stored.find("clear-key"), std::string::npos);
    EXPECT_EQ(stored.find("clear-token"), std::string::npos);
}

TEST_F(Settings, AMalformedFileIsAnErrorAndChangesNothing) {
    for (const char* content : {"not json", R"({"a":1})", "[1, 2"}) {
        write_file(documents_file(), content);
        g.reset_defaults();
        EXPECT_THROW(wxf::load_settings(), wxf::error) << content;
        EXPECT_EQ(g.setting(&settings::feedupdated), "ding.ogg");
        EXPECT_EQ(read_file(documents_file()), content);
    }
}

TEST_F(Settings, CategoriesLoseLineEndsAndKeepOrder) {
    write_file(home.workdir() / "categories.dat", "Arts\r\nTV & Film\r\nTrue Crime\n");
    wxf::cat();
    std::lock_guard lock(g.mu);
    EXPECT_EQ(g.categories, (std::vector<std::string>{"Arts", "TV & Film", "True Crime"}));
}

TEST_F(Settings, CategoriesThatAreNotUtf8AreAnError) {
    write_file(home.workdir() / "categories.dat", "Arts\n\xff\xfe\n");
    EXPECT_THROW(wxf::cat(), wxf::error);
}

}  // namespace
}  // namespace quillet::testing
