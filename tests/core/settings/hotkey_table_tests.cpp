// The global hot keys as the keyboard screen shows and stores them.
#include "core/settings/hotkey_table.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Checks how a global hot key passes between the controls of a screen and its stored entry.
// make_hotkey turns ticked boxes and a key code into an entry, boxes_of turns it back, and
// usable_hotkeys swaps stored entries that cannot be shown for the default at the same position.
// hotkey_editor holds the set of five while the user moves between actions, and it writes the
// combination on show into the action being left.
TEST(HotkeyTable, KeysOnOfferAndTheirRows) {
    const auto& keys = hotkey_key_choices();
    ASSERT_EQ(keys.size(), 30u);
    // The arrows take rows 0 to 3 and the letters follow, so a letter's row is 4 plus its distance
    // from a: p is 15 further on, giving row 19 and code 65 + 15 = 80.
    const struct {
        int row;
        const char* text;
        int code;
    } cases[] = {{0, "up", VK_UP}, {1, "down", VK_DOWN}, {2, "left", VK_LEFT}, {3, "right", VK_RIGHT},
                 {4, "a", 65},     {19, "p", 80},        {29, "z", 90}};
    for (const auto& c : cases) {
        EXPECT_EQ(keys[static_cast<std::size_t>(c.row)].text, c.text);
        EXPECT_EQ(keys[static_cast<std::size_t>(c.row)].code, c.code);
        EXPECT_EQ(hotkey_key_row(c.code), c.row) << c.text;
    }
    // Codes are matched exactly: the code of a small a (97) is not that of the A key (65), and 91
    // lies just past Z.
    for (int unknown : {0, 0x70, int('7'), int('a'), 91}) EXPECT_FALSE(hotkey_key_row(unknown)) << unknown;
}

TEST(HotkeyTable, BoxesEncodeAsModifiersAndStates) {
    // The modifiers are bits that add up: Alt 1, Control 2, Shift 4 and Windows 8. Control with
    // Windows gives 10 and all four give 15. The states repeat the same choice as four separate
    // flags.
    const struct {
        modifier_boxes boxes;
        unsigned modifiers;
        std::array<bool, 4> states;  // alt, control, shift, windows
        bool modified;               // Shift alone leaves the key what it is in every program
    } cases[] = {
        {{}, 0, {false, false, false, false}, false},
        {{.alt = true}, MOD_ALT, {true, false, false, false}, true},
        {{.control = true}, MOD_CONTROL, {false, true, false, false}, true},
        {{.shift = true}, MOD_SHIFT, {false, false, true, false}, false},
        {{.windows = true}, MOD_WIN, {false, false, false, true}, true},
        {{.shift = true, .windows = true}, MOD_SHIFT | MOD_WIN, {false, false, true, true}, true},
        {{.control = true, .windows = true}, MOD_CONTROL | MOD_WIN, {false, true, false, true}, true},
        {{true, true, true, true}, 15, {true, true, true, true}, true},
    };
    for (const auto& c : cases) {
        const hotkey_entry e = make_hotkey(c.boxes, 'P');
        EXPECT_EQ(e.modifiers, c.modifiers);
        EXPECT_EQ(e.boxes, c.states);
        EXPECT_EQ(e.key, 'P');
        // Going back from the entry must give the same boxes, so nothing is lost between screen
        // and store.
        EXPECT_EQ(boxes_of(e), c.boxes);
        EXPECT_EQ(has_modifier(e), c.modified);
    }
}

TEST(HotkeyTable, DefaultsAreTheFiveStoredOnes) {
    const unsigned csw = MOD_CONTROL | MOD_SHIFT | MOD_WIN;
    const hotkey_set expected = {
        hotkey_entry{MOD_CONTROL | MOD_WIN, VK_UP, {false, true, false, true}},
        hotkey_entry{csw, VK_DOWN, {false, true, true, true}}, hotkey_entry{csw, VK_LEFT, {false, true, true, true}},
        hotkey_entry{csw, VK_RIGHT, {false, true, true, true}}, hotkey_entry{csw, 80, {false, true, true, true}}};
    EXPECT_EQ(default_hotkeys(), expected);
    // Names and entries share their positions: the entry at 0 is the one for "Volume up".
    EXPECT_EQ(hotkey_action_names()[0], "Volume up");
    EXPECT_EQ(hotkey_action_names()[4], "Play and pause");
}

TEST(HotkeyTable, StoredEntriesTheScreenCannotShowGetTheirDefaults) {
    const hotkey_set defaults = default_hotkeys();
    const hotkey_entry alt_z{MOD_ALT, 'Z', {true, false, false, false}};
    // The flags here contradict the modifier, which says Alt alone. The modifier wins: the flags
    // are rebuilt from it, the result equals alt_z, and the entry does not count as replaced.
    const hotkey_entry wrong_boxes{MOD_ALT, 'Z', {false, true, true, true}};
    const struct {
        const char* what;
        std::vector<hotkey_entry> stored;
        // Positions of the entries that got their default; with two entries stored, positions 2 to
        // 4 are filled in.
        std::vector<std::size_t> replaced;
        hotkey_entry first;
    } cases[] = {
        {"none stored", {}, {0, 1, 2, 3, 4}, defaults[0]},
        {"all usable", {alt_z, alt_z, alt_z, alt_z, alt_z}, {}, alt_z},
        {"box states follow the modifiers", {wrong_boxes, alt_z, alt_z, alt_z, alt_z}, {}, alt_z},
        {"too few", {alt_z, alt_z}, {2, 3, 4}, alt_z},
        {"a key not on offer", {{MOD_ALT, 0x70, {}}, alt_z, alt_z, alt_z, alt_z}, {0}, defaults[0]},
        {"no modifier", {alt_z, {0, 'Z', {}}, alt_z, alt_z, alt_z}, {1}, alt_z},
        {"Shift alone", {alt_z, alt_z, {MOD_SHIFT, 'A', {false, false, true, false}}, alt_z, alt_z}, {2}, alt_z},
    };
    for (const auto& c : cases) {
        const checked_hotkeys checked = usable_hotkeys(c.stored);
        EXPECT_EQ(checked.replaced, c.replaced) << c.what;
        EXPECT_EQ(checked.keys[0], c.first) << c.what;
        // A replaced entry takes the default of its own action, not the first free one.
        for (std::size_t i : c.replaced) EXPECT_EQ(checked.keys[i], defaults[i]) << c.what;
    }
    EXPECT_EQ(action_list({0, 2}), "Volume up, Skip back");
}

// Moving between actions keeps what was shown for the one left; nothing changes before that.
TEST(HotkeyTable, EditorStoresTheShownCombinationWhenMovingOn) {
    // The second argument of show() is what the controls hold for the action being left, not for
    // the one asked for. So show(2, changed_up) stores changed_up under action 0 and returns the
    // entry of action 2.
    hotkey_editor editor(default_hotkeys());
    const hotkey_entry changed_up = make_hotkey({.alt = true}, 'U');
    const hotkey_entry changed_back = make_hotkey({.shift = true}, 'B');

    EXPECT_EQ(editor.show(0, make_hotkey({}, 0)), default_hotkeys()[0]) << "nothing shown before: nothing stored";
    EXPECT_EQ(editor.keys(), default_hotkeys());
    EXPECT_EQ(editor.show(2, changed_up), default_hotkeys()[2]);
    EXPECT_EQ(editor.show(0, changed_back), changed_up) << "Volume up shows its change";
    EXPECT_EQ(editor.keys()[2], changed_back) << "Skip back keeps its own";
    EXPECT_EQ(editor.shown(), 0u);

    // This goes to action 0, the one on show. It has no modifier at all and action 2 has only
    // Shift, so both are listed.
    editor.store(make_hotkey({}, 'Q'));
    EXPECT_EQ(editor.without_modifier(), (std::vector<std::size_t>{0, 2})) << "Skip back has Shift alone";
    // Five actions make 4 the last valid index. The refused call must leave the action on show as
    // it was.
    EXPECT_THROW(editor.show(5, changed_up), std::out_of_range);
    EXPECT_EQ(editor.shown(), 0u);
}

}  // namespace
}  // namespace quillet
