/*
 * Keeps one table that says, for each screen and some dialogs, what Escape does, which button
 * leads back and where the focus goes afterwards. way_backs() hands out the whole table, and
 * way_back_of() finds the row of a given screen by its runtime type. The Escape entry and the
 * button are independent: the top charts have a "Back" button although their Escape entry is
 * nothing.
 */
#include "ui/way_back.h"

#include "ui/screens/builder/builder_start_screen.h"
#include "ui/screens/builder/channel_wizard_screen.h"
#include "ui/screens/builder/item_editor_screen.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui/screens/discovery/category_picker.h"
#include "ui/screens/discovery/chart_screen.h"
#include "ui/screens/discovery/directory_search_screen.h"
#include "ui/screens/discovery/feed_search_screen.h"
#include "ui/screens/downloads/archive_screen.h"
#include "ui/screens/downloads/deletion_screen.h"
#include "ui/screens/downloads/downloads_screen.h"
#include "ui/screens/downloads/episode_selector_dialog.h"
#include "ui/screens/exchange/add_several_screen.h"
#include "ui/screens/exchange/export_pick_screen.h"
#include "ui/screens/exchange/import_progress_screen.h"
#include "ui/screens/exchange/store_upgrade_screen.h"
#include "ui/screens/feeds/add_feed_screen.h"
#include "ui/screens/feeds/category_screen.h"
#include "ui/screens/feeds/delete_screen.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/feeds/edit_feed_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"
#include "ui/screens/feeds/interval_screen.h"
#include "ui/screens/feeds/subscribe_progress_screen.h"
#include "ui/screens/items/item_view.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/player/download_screen.h"
#include "ui/screens/player/player_screen.h"
#include "ui/screens/settings/feedback_screen.h"
#include "ui/screens/settings/keyboard_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/updater/update_dialog.h"

#include <algorithm>
#include <array>
#include <typeinfo>

namespace quillet::ui {

namespace {
// Makes the row for screen type S, with the focus going back to where it was unless a fifth
// argument says otherwise. typeid needs the complete class, so a new row also needs the header of
// its screen included above; a forward declaration does not compile.
template <class S>
way_back row(std::string_view name, on_escape escape, std::string_view button,
             focus_returns focus = focus_returns::where_it_was) {
    return {typeid(S), name, escape, button, focus};
}
}  // namespace

// The table is a static local, built on the first call and kept until the program ends, so the
// returned span and pointers into it stay valid. Its length follows from the rows, so adding one
// needs no count changed.
std::span<const way_back> way_backs() {
    using enum on_escape;
    // Given to the rows of screens that deal with one existing feed, such as "check interval" or
    // "edit feed"; "add feed" keeps the default.
    constexpr auto feed_tree = focus_returns::to_feed_tree;
    static const std::array table{
        row<main_screen>("main screen", nothing, ""),
        row<item_view>("item view", goes_back, "Back."),
        row<description_screen>("description view", goes_back, "Back.", feed_tree),
        row<feed_info_screen>("feed information", goes_back, "Close.", feed_tree),
        row<interval_screen>("check interval", goes_back, "Cancel.", feed_tree),
        row<category_screen>("category assignment", goes_back, "Cancel.", feed_tree),
        row<delete_screen>("feed deletion", goes_back, "I made a mistake, go back.", feed_tree),
        row<add_feed_screen>("add feed", goes_back, "Cancel."),
        row<subscribe_progress_screen>("add progress", goes_back, ""),
        row<add_several_screen>("add several feeds", goes_back, "Cancel."),
        row<edit_feed_screen>("edit feed", goes_back, "Cancel.", feed_tree),
        row<player_screen>("player", goes_back, "Back."),
        row<download_screen>("episode download", goes_back, ""),
        row<archive_screen>("archive download", goes_back, "Close window but continue download."),
        row<downloads_screen>("downloads manager", goes_back, "Close."),
        row<deletion_screen>("deletion progress", nothing, ""),
        row<import_progress_screen>("import progress", nothing, ""),
        row<export_pick_screen>("export pick list", goes_back, "Submit."),
        row<chart_screen>("top charts", nothing, "Back"),
        row<feed_search_screen>("feed search", goes_back, "Back"),
        row<directory_search_screen>("directory search", goes_back, "Back"),
        row<busy_screen>("waiting for an answer", goes_back, "Cancel."),
        row<builder_start_screen>("feed builder", goes_back, "Back."),
        row<channel_wizard_screen>("channel wizard", nothing, "Cancel."),
        row<item_editor_screen>("item editor", nothing, "Back."),
        row<settings_screen>("settings", goes_back, "Close."),
        row<store_upgrade_screen>("store upgrade", nothing, ""),
        row<keyboard_screen>("keyboard", goes_back, ""),
        row<feedback_screen>("feedback", goes_back, "cancel."),
        // Dialogs: wx gives Escape to their Cancel, OK or escape button where they have one.
        row<category_picker>("category picker", goes_back, "OK"),
        row<episode_selector_dialog>("episode selector", nothing, "Submit."),
        row<update_dialog>("update dialog", goes_back, "Skip."),
    };
    return table;
}

const way_back* way_back_of(const screen& shown) {
    const auto table = way_backs();
    // As screen is polymorphic, typeid gives the class of the actual object and not screen itself:
    // a settings_screen passed in finds the "settings" row. The match is exact, so a class derived
    // from a listed screen needs a row of its own.
    const std::type_index type = typeid(shown);
    const auto found = std::ranges::find(table, type, &way_back::screen_type);
    // A screen without a row gives null, which callers have to test for. The pointer leads into
    // the static table and not into the local span, so it outlives this call.
    return found == table.end() ? nullptr : &*found;
}

}  // namespace quillet::ui
