#include "platform/gui/hotkeys.h"

#include "scoped_env.h"
#include "wx_app.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

using namespace quillet::platform;
using quillet::testing::press_keys_on_display;
using quillet::testing::pump_until;
using quillet::testing::ScopedEnv;

class HotKeys : public quillet::testing::WxTest {
protected:
    void SetUp() override {
        WxTest::SetUp();
        if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    }
    std::vector<int> pressed;
    global_hotkeys keys{[this](int id) { pressed.push_back(id); }};

    // Presses keys and waits until one more hot key arrives; returns it, or -1.
    int press(const std::string& combo) {
        const std::size_t seen = pressed.size();
        if (!press_keys_on_display(combo)) return -1;
        if (!pump_until([&] { return pressed.size() > seen; }, 2000)) return -1;
        return pressed.back();
    }
    // Presses keys that must reach no hot key.
    bool ignored(const std::string& combo) {
        const std::size_t seen = pressed.size();
        press_keys_on_display(combo);
        press_keys_on_display("ctrl+shift+super+p");  // a registered key as a marker that events got through
        pump_until([&] { return pressed.size() > seen; }, 2000);
        return pressed.size() == seen + 1 && pressed.back() == 5;
    }
};

TEST_F(HotKeys, DeliversRegisteredCombinations) {
    const struct {
        int id;
        unsigned mods;
        int vk;
        const char* xdotool;
    } cases[] = {
        {1, mod_control | mod_win, vk_up, "ctrl+super+Up"},
        {2, mod_control | mod_shift | mod_win, vk_down, "ctrl+shift+super+Down"},
        {3, mod_control | mod_shift | mod_win, vk_left, "ctrl+shift+super+Left"},
        {4, mod_control | mod_shift | mod_win, vk_right, "ctrl+shift+super+Right"},
        {5, mod_control | mod_shift | mod_win, 'P', "ctrl+shift+super+p"},
        {6, mod_alt | mod_control, 'Z', "ctrl+alt+z"},
        {7, mod_alt, '7', "alt+7"},
    };
    for (const auto& c : cases) ASSERT_TRUE(keys.register_key(c.id, c.mods, c.vk)) << c.xdotool;
    for (const auto& c : cases) EXPECT_EQ(press(c.xdotool), c.id) << c.xdotool;
}

TEST_F(HotKeys, LockKeysDoNotMatterButOtherModifiersDo) {
    ASSERT_TRUE(keys.register_key(5, mod_control | mod_shift | mod_win, 'P'));
    ASSERT_TRUE(press_keys_on_display("Num_Lock"));
    EXPECT_EQ(press("ctrl+shift+super+p"), 5);
    ASSERT_TRUE(press_keys_on_display("Num_Lock"));
    ASSERT_TRUE(press_keys_on_display("Caps_Lock"));
    EXPECT_EQ(press("ctrl+shift+super+p"), 5);
    ASSERT_TRUE(press_keys_on_display("Caps_Lock"));
    EXPECT_TRUE(ignored("ctrl+super+p"));
}

TEST_F(HotKeys, UnregisteredKeysStaySilentAndFreeTheCombination) {
    ASSERT_TRUE(keys.register_key(5, mod_control | mod_shift | mod_win, 'P'));
    ASSERT_TRUE(keys.register_key(1, mod_control | mod_win, vk_up));
    keys.unregister_key(1);
    EXPECT_TRUE(ignored("ctrl+super+Up"));

    global_hotkeys other([](int) {});
    EXPECT_TRUE(other.register_key(1, mod_control | mod_win, vk_up)) << "the grab was released";
    keys.unregister_all();
    EXPECT_TRUE(other.register_key(5, mod_control | mod_shift | mod_win, 'P'));
}

TEST_F(HotKeys, TakenOrUnknownCombinationsAreRefused) {
    ASSERT_TRUE(keys.register_key(1, mod_control | mod_win, vk_up));
    EXPECT_FALSE(keys.register_key(2, mod_control | mod_win, vk_up)) << "taken by another id here";
    global_hotkeys other([](int) {});
    EXPECT_FALSE(other.register_key(1, mod_control | mod_win, vk_up)) << "taken by another X client";
    EXPECT_FALSE(keys.register_key(3, mod_control, 0x70)) << "F1 is not a key the settings hold";
    EXPECT_TRUE(keys.register_key(1, mod_control | mod_win, vk_down)) << "an id registered again moves";
    EXPECT_TRUE(other.register_key(1, mod_control | mod_win, vk_up));
}

TEST(HotKeysWithoutDisplay, RegistrationFailsQuietly) {
    const struct {
        const char* why;
        const char* display_name;
        const char* display_env;
        const char* wayland_env;
    } cases[] = {
        {"no such display", ":9999", ":9999", nullptr},
        {"no DISPLAY", "", nullptr, nullptr},
        {"Wayland session", "", ":0", "wayland-0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScopedEnv display("DISPLAY", c.display_env ? std::optional<std::string>(c.display_env) : std::nullopt);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland_env ? std::optional<std::string>(c.wayland_env) : std::nullopt);
        global_hotkeys keys([](int) {}, c.display_name);
        EXPECT_FALSE(keys.register_key(1, mod_control | mod_win, vk_up));
        keys.unregister_key(1);
        keys.unregister_all();
    }
}
