// The settings, keyboard and feedback screens under real key presses, and the global
// hot keys pressed on the X display while another window has the focus.
#include "ui_fixture.h"

#include "core/settings/hotkey_table.h"
#include "ui/global_hotkeys.h"
#include "ui/screens/settings/feedback_screen.h"
#include "ui/screens/settings/keyboard_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/widgets/named_check_box.h"

#include <wx/uiaction.h>


using namespace quillet;
using namespace quillet::testing;

namespace {

using shown = dialog_answers::shown;

// The first base brings the window and its state, the second the real key presses, which go to
// whatever control holds the focus. So each test calls focus() before it presses a key.
class SettingsKeys : public WindowTest, protected real_keys {
protected:
    // Runs the base set-up first, then stores the default hot keys, so that the tests can address
    // entries of the list by index: 1 is Volume down, 4 is Play and pause.
    void SetUp() override {
        WindowTest::SetUp();
        state.settings.update([](user_settings& s) {
            const auto keys = default_hotkeys();
            s.global_hotkeys.assign(keys.begin(), keys.end());
        });
    }
    wxUIActionSimulator sim;
};

TEST_F(SettingsKeys, AltXOpensTheSettingsAndLeavingAlwaysAsks) {
    open();
    frame->pulse().stop();
    for (int key : {int(WXK_ESCAPE), int('S')}) {
        // Needed in the second round too: the screen that had the focus is gone by then, and Alt+X
        // has to start from the main screen.
        focus(&tree());
        press('X', wxMOD_ALT);
        auto* s = top<ui::settings_screen>();
        ASSERT_NE(s, nullptr);
        // Checked before the focus() call below, which would put the focus on this box itself and
        // hide a wrong start.
        EXPECT_EQ(wxWindow::FindFocus(), &s->box(0)) << "the focus starts on \"Enable global keystrokes.\"";
        focus(&s->box(0));
        // Made anew in each round, so `seen` holds the one question of this round. No lets the
        // screen close without storing anything.
        dialog_answers answers;
        answers.answer = wxID_NO;
        press(key, key == 'S' ? wxMOD_ALT : wxMOD_NONE);
        EXPECT_EQ(answers.seen, (std::vector<shown>{{"Question.", "Would you like to save your changes?"}})) << key;
        EXPECT_TRUE(main_is_on_top()) << key;
        EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar()) << key;
    }
}

// The main screen's keys are not live on the keyboard screen: it has keys of its own.
TEST_F(SettingsKeys, KeyboardScreenMovesBetweenActionsAndHasItsOwnKeys) {
    open();
    frame->pulse().stop();
    main().run(ui::main_command::keyboard);
    auto* k = top<ui::keyboard_screen>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(wxWindow::FindFocus(), &k->actions());
    focus(&k->actions());
    press(WXK_DOWN);
    EXPECT_EQ(k->actions().current_row(), 1);
    EXPECT_EQ(k->key_list().row_text(k->key_list().current_row()), "down") << "Volume down shown";
    // SetValue sends no check box event in wxWidgets, so it is the move to another row that has to
    // carry the tick over.
    k->alt_box().SetValue(true);
    focus(&k->actions());
    // Goes from row 1 to row 0 and back, so the box is filled again for Volume down instead of
    // still showing the old tick.
    press(WXK_UP);
    press(WXK_DOWN);
    EXPECT_TRUE(k->alt_box().GetValue()) << "the change was kept for Volume down";

    press('X', wxMOD_ALT);
    EXPECT_EQ(top<ui::keyboard_screen>(), k) << "Alt+X of the main screen does nothing here";
    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_FALSE(boxes_of(state.settings.get(&user_settings::global_hotkeys)[1]).alt) << "Escape changes nothing";

    // The pointer from the first visit belongs to a screen that has closed, so `k` is fetched
    // again before use.
    main().run(ui::main_command::keyboard);
    k = top<ui::keyboard_screen>();
    focus(&k->actions());
    press(WXK_DOWN);
    k->alt_box().SetValue(true);
    press('A', wxMOD_ALT);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(boxes_of(state.settings.get(&user_settings::global_hotkeys)[1]).alt) << "Alt+A applies";
}

TEST_F(SettingsKeys, EscapeLeavesTheFeedbackScreenWithoutSending) {
    setenv("QUILLET_MAKER_BASE", "http://127.0.0.1:9", 1);
    open();
    main().run(ui::main_command::feedback);
    auto* f = top<ui::feedback_screen>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(wxWindow::FindFocus(), &f->name_field());
    focus(&f->name_field());
    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    focus(&tree());
    press('X', wxMOD_ALT);
    EXPECT_NE(top<ui::settings_screen>(), nullptr) << "the main keys work again";
    unsetenv("QUILLET_MAKER_BASE");
}

TEST_F(SettingsKeys, GlobalHotKeysReachThePlayerFromAnywhere) {
    if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    // Done before open(), because the window takes up the stored hot keys as it starts. Entry 4
    // gets a key without modifiers, which is to be refused with a message.
    state.settings.update([](user_settings& s) {
        s.global_hotkeys[4] = make_hotkey({}, 'V');  // a bare key from a settings file
        s.global_hotkeys_enabled = true;
    });
    // Stands before open() so that the message about the refused key is answered at once and does
    // not hold up the test in a modal loop.
    dialog_answers answers;
    open();
    std::vector<ui::player_command> commands;
    frame->hotkeys().on_command = [&](ui::player_command c) { commands.push_back(c); };
    pump_until([&] { return !answers.seen.empty(); }, 2000);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_NE(answers.seen[0].message.find(": Play and pause."), std::string::npos) << answers.seen[0].message;
    frame->Iconize(true);  // another program has the focus

    using enum ui::player_command;
    const struct {
        const char* keys;
        ui::player_command command;
    } cases[] = {{"ctrl+super+Up", volume_up},
                 {"ctrl+shift+super+Down", volume_down},
                 {"ctrl+shift+super+Left", skip_back},
                 {"ctrl+shift+super+Right", skip_forward}};
    for (const auto& c : cases) {
        // Each key is waited for by itself, so back() is the command of this key. In the first
        // round `before` is 0 and the wait ends at one command.
        const std::size_t before = commands.size();
        ASSERT_TRUE(press_keys_on_display(c.keys));
        ASSERT_TRUE(pump_until([&] { return commands.size() > before; }, 2000)) << c.keys;
        EXPECT_EQ(commands.back(), c.command) << c.keys;
    }
    ASSERT_TRUE(press_keys_on_display("v"));
    ASSERT_TRUE(press_keys_on_display("ctrl+super+Up"));  // a marker that the bare key's press got through first
    // The loop left four commands, so a fifth ends the wait. Had the bare key got through, its
    // command would stand fifth, where volume_up is expected, and the comparison would fail.
    pump_until([&] { return commands.size() > 4; }, 2000);
    EXPECT_EQ(commands, (std::vector<ui::player_command>{volume_up, volume_down, skip_back, skip_forward, volume_up}))
        << "the bare key reaches no command";
}

}  // namespace
