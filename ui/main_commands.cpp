/*
 * Keeps the main screen's menus and keys as two tables and looks commands up in them. A command
 * may be in both, like exit, only in the menus, like view_downloads, or only among the keys, like
 * focus_tree. The frame builds its menu bar from the first table and shows beside an item the key
 * that key_of finds in the second.
 */
#include "ui/main_commands.h"

#include <wx/accel.h>
#include <wx/defs.h>

namespace quillet::ui {

const std::vector<menu_group>& main_menus() {
    using enum main_command;
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<menu_group> menus = {
        {"Feeds.",
         {{"Add Feed.", add_feed},
          {"Import feeds from a .OPML file.", import_opml},
          {"Save your feeds to a .OPML file.", export_opml},
          {"View Downloads.", view_downloads},
          {"Save your feeds to a .TXT file.", export_text},
          {"Exit", exit}}},
        {"Utilities.",
         {{"Feed builder.", feed_builder},
          {"Search for a podcast in the podcast index.", directory_search},
          {"Search for a feed on feedly.com", feed_search},
          {"Add the top podcasts chart from apple for a country.", top_charts},
          {"Settings.", settings},
          {"Keyboard.", keyboard}}},
        {"Quillet RSS.",
         {{"Open ReadMe.", read_me},
          {"Morvane on the web.", maker_site},
          {"Make a suggestion or report a bug.", feedback}}},
    };
    return menus;
}

std::string menu_label(main_command command) {
    for (const auto& group : main_menus())
        for (const auto& entry : group.entries)
            if (entry.command == command) return entry.label;
    return {};
}

const std::vector<main_key>& main_keys() {
    using enum main_command;
    // One letter may serve two commands under different modifiers: Alt+H is focus_tree, Ctrl+H is
    // hide_window. No command appears twice, which matters because key_of stops at the first
    // match.
    static const std::vector<main_key> keys = {
        {wxACCEL_ALT, 'H', focus_tree},
        {wxACCEL_ALT, 'Q', exit},
        {wxACCEL_CTRL, 'R', refresh_all},
        {wxACCEL_ALT, 'A', action_menu},
        {wxACCEL_ALT, 'S', directory_search},
        {wxACCEL_CTRL, 'H', hide_window},
        {wxACCEL_CTRL, 'N', add_feed},
        {wxACCEL_CTRL, 'S', export_opml},
        {wxACCEL_ALT, 'X', settings},
        {wxACCEL_ALT, 'B', feed_builder},
        {wxACCEL_ALT, '1', favorite},
        {wxACCEL_ALT, '2', unfavorite},
        {wxACCEL_CTRL, 'D', feed_search},
        {wxACCEL_CTRL, 'E', edit_feed},
        {wxACCEL_CTRL, 'I', import_opml},
        {wxACCEL_CTRL, 'U', jump_to_unseen},
        {wxACCEL_NORMAL, WXK_F5, redraw_tree},
    };
    return keys;
}

// The pointer leads into the static table, so it stays valid and must not be deleted. Callers have
// to test it: settings gives Alt+X, top_charts gives null.
const main_key* key_of(main_command command) {
    for (const auto& k : main_keys())
        if (k.command == command) return &k;
    return nullptr;
}

}  // namespace quillet::ui
