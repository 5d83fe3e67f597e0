// The main screen's commands, and the menu bar and keys that reach them, as data.
#pragma once

#include <string>
#include <vector>

namespace quillet::ui {

enum class main_command {
    add_feed,
    import_opml,
    export_opml,
    view_downloads,
    export_text,
    exit,
    feed_builder,
    directory_search,
    feed_search,
    top_charts,
    settings,
    keyboard,
    read_me,
    maker_site,
    feedback,
    focus_tree,
    refresh_all,
    action_menu,
    hide_window,
    favorite,
    unfavorite,
    edit_feed,
    jump_to_unseen,
    redraw_tree,
};

struct menu_entry {
    std::string label;
    main_command command;
};

struct menu_group {
    std::string title;
    std::vector<menu_entry> entries;
};

// The menu bar: "Feeds.", "Utilities.", "Quillet RSS.", with their items in order.
const std::vector<menu_group>& main_menus();
// A command's label in the menu bar; a screen it opens is named by it, so that a screen
// reader says what the screen is as it opens. Empty for a command the menus lack.
std::string menu_label(main_command command);

struct main_key {
    int flags;
    int key;
    main_command command;
};

// The main screen's keys, in order.
const std::vector<main_key>& main_keys();
// The key of a command, when it has one.
const main_key* key_of(main_command command);

}  // namespace quillet::ui
