// The keyboard screen driven through its handlers, and the registration of the
// global hot keys it applies.
#include "ui_fixture.h"

#include "core/settings/hotkey_table.h"
#include "platform/gui/hotkeys.h"
#include "ui/global_hotkeys.h"
#include "ui/screens/settings/keyboard_screen.h"
#include "ui/widgets/named_check_box.h"

using namespace quillet;
using namespace quillet::testing;

namespace {

using shown = dialog_answers::shown;

// Combinations no other test takes, since tests may share one display.
std::vector<hotkey_entry> own_keys() {
    // The position in the list is the action: 0 Volume up, 1 Volume down, 2 Skip back, 3 Skip
    // forward, 4 Play and pause. E is left out so that tests can change an action to a letter that
    // no other action holds.
    std::vector<hotkey_entry> keys;
    for (int key : {'D', 'F', 'G', 'H', 'I'})
        keys.push_back(make_hotkey({.alt = true, .shift = true, .windows = true}, key));
    return keys;
}

class KeyboardScreen : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Stored before any window exists, so both the registration at start and the keyboard
        // screen work from these keys.
        state.settings.update([](user_settings& s) { s.global_hotkeys = own_keys(); });
    }
    ui::keyboard_screen& open_keyboard() {
        if (!frame) open();
        main().run(ui::main_command::keyboard);
        return *top<ui::keyboard_screen>();
    }
    // The row is also the index into the stored hot keys. Focusing it and showing its action are
    // separate steps, and both are done here.
    static void show(ui::keyboard_screen& k, int row) {
        k.actions().focus_row(row);
        k.show_action(row);
    }
    // The values are given by position, so their order must stay that of the fields in
    // modifier_boxes: alt, control, shift, windows.
    static modifier_boxes boxes(ui::keyboard_screen& k) {
        return {k.alt_box().GetValue(), k.control_box().GetValue(), k.shift_box().GetValue(),
                k.windows_box().GetValue()};
    }
    // Sets all four boxes, so nothing ticked for an earlier action remains. This changes only the
    // controls; the choice is kept when another action is shown or the screen is applied. Letters
    // start at row 4 of the key list, so A is 4 and B is 5.
    static void tick(ui::keyboard_screen& k, const modifier_boxes& b, int key_row) {
        k.alt_box().SetValue(b.alt);
        k.control_box().SetValue(b.control);
        k.shift_box().SetValue(b.shift);
        k.windows_box().SetValue(b.windows);
        k.key_list().focus_row(key_row);
    }
};

TEST_F(KeyboardScreen, OpensOnVolumeUpWithItsCombination) {
    // Replaces the fixture's own keys, since this test is about the defaults.
    state.settings.update([](user_settings& s) {
        const auto keys = default_hotkeys();
        s.global_hotkeys.assign(keys.begin(), keys.end());
    });
    auto& k = open_keyboard();
    EXPECT_EQ(k.actions().current_row(), 0);
    EXPECT_EQ(k.first_focus(), &k.actions());
    EXPECT_EQ(boxes(k), (modifier_boxes{.control = true, .windows = true}));
    EXPECT_EQ(k.key_list().row_text(k.key_list().current_row()), "up");
    show(k, 4);
    EXPECT_EQ(boxes(k), (modifier_boxes{.control = true, .shift = true, .windows = true}));
    EXPECT_EQ(k.key_list().row_text(k.key_list().current_row()), "p");
    EXPECT_EQ(k.actions().row_text(4), "Play and pause");
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
}

// Moving between actions keeps what was shown for the one left.
TEST_F(KeyboardScreen, EachActionKeepsItsOwnChange) {
    auto& k = open_keyboard();
    tick(k, {.alt = true, .control = true}, 4);  // Ctrl+Alt+A for Volume up
    // Showing row 2 is what saves Ctrl+Alt+A for row 0. Row 2 then shows its stored modifiers,
    // untouched by that change.
    show(k, 2);
    EXPECT_EQ(boxes(k), (modifier_boxes{.alt = true, .shift = true, .windows = true}));
    tick(k, {.control = true, .shift = true}, 5);  // Ctrl+Shift+B for Skip back
    show(k, 0);
    EXPECT_EQ(boxes(k), (modifier_boxes{.alt = true, .control = true}));
    EXPECT_EQ(k.key_list().row_text(k.key_list().current_row()), "a");
    show(k, 2);
    EXPECT_EQ(boxes(k), (modifier_boxes{.control = true, .shift = true}));
    EXPECT_EQ(k.key_list().row_text(k.key_list().current_row()), "b");
    EXPECT_EQ(state.settings.get(&user_settings::global_hotkeys), own_keys()) << "nothing stored before applying";
}

TEST_F(KeyboardScreen, ApplyStoresAndRegistersEscapeChangesNothing) {
    state.settings.update([](user_settings& s) { s.global_hotkeys_enabled = true; });
    auto& k = open_keyboard();
    // Row 4 is A, so E is 4 + 4 = row 8.
    tick(k, {.alt = true, .shift = true, .windows = true}, 4 + ('E' - 'A'));
    // Going back without applying drops the change, so the stored keys must still equal the
    // original five.
    k.go_back();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(state.settings.get(&user_settings::global_hotkeys), own_keys());

    auto& again = open_keyboard();
    tick(again, {.alt = true, .shift = true, .windows = true}, 4 + ('E' - 'A'));
    {
        dialog_answers answers;
        again.apply_and_go_back();
        EXPECT_TRUE(answers.seen.empty());
    }
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    EXPECT_EQ(state.settings.get(&user_settings::global_hotkeys)[0],
              make_hotkey({.alt = true, .shift = true, .windows = true}, 'E'));
    // Changing one action must leave the other four registered too.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(frame->hotkeys().is_registered(i)) << i;
    // The earlier combination of Volume up is free again.
    platform::global_hotkeys other([](int) {});
    // A second registrar can take a combination only if nobody holds it, so success with D shows
    // that the old key was released, and failure with E shows that the new one is really held.
    EXPECT_TRUE(other.register_key(1, MOD_ALT | MOD_SHIFT | MOD_WIN, 'D'));
    EXPECT_FALSE(other.register_key(2, MOD_ALT | MOD_SHIFT | MOD_WIN, 'E'));
}

// Shift and a letter is the capital letter of every other program.
TEST_F(KeyboardScreen, AKeyWithoutAModifierOrWithShiftAloneIsRefused) {
    auto& k = open_keyboard();
    // A refused apply leaves the screen open, so the second round can go on using the same one.
    for (const modifier_boxes ticked : {modifier_boxes{}, modifier_boxes{.shift = true}}) {
        SCOPED_TRACE(ticked.shift ? "Shift" : "none");
        show(k, 1);
        tick(k, ticked, 4);
        dialog_answers answers;
        k.apply_and_go_back();
        EXPECT_EQ(answers.seen, (std::vector<shown>{{"Error.",
                                                     "A global hot key needs at least one of Windows, Control or "
                                                     "Alt. Please tick one for Volume down."}}));
        EXPECT_EQ(top<ui::keyboard_screen>(), &k);
        EXPECT_EQ(state.settings.get(&user_settings::global_hotkeys), own_keys());
    }
}

TEST_F(KeyboardScreen, StoredKeysItCannotShowOpenOnTheirDefaultsAndSaySo) {
    state.settings.update([](user_settings& s) {
        // Two different faults: entry 1 gets a key the list does not offer, and the last entry is
        // missing altogether. The warning has to name both actions.
        s.global_hotkeys = own_keys();
        s.global_hotkeys[1].key = 0x70;
        s.global_hotkeys.pop_back();
    });
    // The window is opened before the answers are collected, so the dialogs seen below come from
    // opening the keyboard screen alone.
    open();
    dialog_answers answers;
    auto& k = open_keyboard();
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Warning.",
                                                 "The stored hot keys of Volume down, Play and pause are "
                                                 "not ones this version offers, so the screen shows their "
                                                 "defaults."}}));
    show(k, 1);
    EXPECT_EQ(k.key_list().row_text(k.key_list().current_row()), "down");
}

// A combination another program holds leaves that action without a key, and the user is told.
TEST_F(KeyboardScreen, RefusedRegistrationsNameTheActionsLeftWithoutAKey) {
    auto keys = own_keys();
    keys[3] = keys[1];  // the same combination twice: the earlier action gets it
    state.settings.update([&](user_settings& s) {
        s.global_hotkeys = keys;
        s.global_hotkeys_enabled = true;
    });
    platform::global_hotkeys other([](int) {});
    // G is entry 2 of own_keys. It has to be taken before the window opens, because the window
    // registers its keys as it starts.
    ASSERT_TRUE(other.register_key(1, MOD_ALT | MOD_SHIFT | MOD_WIN, 'G'));  // Skip back's
    {
        dialog_answers answers;
        open();
        // The warning may come only after open has returned, so events are pumped until it
        // appears.
        pump_until([&] { return !answers.seen.empty(); }, 2000);
        const std::string expected =
            "These actions have no global hot key, because their key combination could not be registered (it needs at "
            "least one of Windows, Control or Alt, and another program or another action may be using it): "
            "Skip back, Skip forward.";
        EXPECT_EQ(answers.seen, (std::vector<shown>{{"Warning.", expected}})) << "told once the window is up";
    }
    // Row 1 keeps F because it comes first. Row 2 lost G to the other registrar, and row 3 asks
    // for the same F as row 1.
    EXPECT_TRUE(frame->hotkeys().is_registered(1));
    EXPECT_FALSE(frame->hotkeys().is_registered(2));
    EXPECT_FALSE(frame->hotkeys().is_registered(3));
    // A settings file may hold a bare key or Shift with a letter: neither is grabbed.
    state.settings.update([](user_settings& s) {
        s.global_hotkeys[0] = make_hotkey({}, 'V');
        s.global_hotkeys[4] = make_hotkey({.shift = true}, 'A');
    });
    dialog_answers answers;
    // Registers again from the changed settings without reopening the window. Rows 2 and 3 still
    // fail for their earlier reasons, and rows 0 and 4 now join them.
    ui::register_global_hotkeys(*frame);
    ASSERT_EQ(answers.seen.size(), 1u);
    // The colon before the first name and the full stop after the last pin the whole list, so an
    // extra action at either end would fail the test.
    EXPECT_NE(answers.seen[0].message.find(": Volume up, Skip back, Skip forward, Play and pause."), std::string::npos);
    // Play and pause had its key until now, so this also shows that registering again gives up the
    // earlier combination.
    EXPECT_FALSE(frame->hotkeys().is_registered(4));
}

TEST_F(KeyboardScreen, NothingIsRegisteredWhileTheSwitchIsOff) {
    open();
    // The five stored keys are valid but the switch was never turned on. The empty result means
    // that keys left alone for this reason are not reported as refused.
    EXPECT_TRUE(frame->hotkeys().register_from_settings().empty());
    for (std::size_t i = 0; i < 5; ++i) EXPECT_FALSE(frame->hotkeys().is_registered(i));
}

}  // namespace
