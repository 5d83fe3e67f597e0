// The main screen: the feed tree by category, the Actions button, the recently
// updated feeds, Exit and the status line, with the menu bar and the main keys.
#pragma once

#include "ui/main_commands.h"
#include "ui/screen_stack.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/textctrl.h>

#include <optional>
#include <string>

namespace quillet::ui {

class feed_tree;
class keyed_list;
class main_frame;

class main_screen : public screen {
public:
    explicit main_screen(main_frame& frame);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;
    bool shows_menu_bar() const override { return true; }
    void uncovered() override;

    feed_tree& tree() { return *tree_; }
    keyed_list& recent_list() { return *recent_; }
    wxTextCtrl& status_field() { return *status_; }
    wxButton& actions_button() { return *actions_; }

    void run(main_command command);

    // Brings the tree in line with the feed table when its layout changed, keeping the
    // selected feed; `select_label` names a feed to select instead.
    void redraw_tree(const wxString& select_label = {});
    // Draws the tree again and selects that feed, without its unseen cue, with the
    // focus in the tree.
    void select_feed(const std::string& key);
    void redraw_recent_changes();
    void set_status(const std::string& text);

    // The feed the selected leaf stands for; nothing for the root, a category or no selection.
    std::optional<std::string> selected_feed() const;
    // The same for a command; with nothing selected at all the user is told to select a feed.
    std::optional<std::string> feed_for_command();

    void refresh_all();
    void favorite();
    void unfavorite();
    void jump_to_unseen();
    void open_recent(int row);
    // Opens the item view of a feed.
    void show_feed(const std::string& key);
    void show_action_menu();
    void show_delete_screen();

private:
    void on_tree_key(wxKeyEvent& event);
    // True when the arrow key moved in the tree or opened or closed a category.
    bool walk_tree(int code);
    // An unseen feed gets its cue when the user moves onto it.
    void cue_if_unseen(const std::string& key);
    void select_quietly(const wxDataViewItem& item);

    main_frame& frame_;
    feed_tree* tree_;
    wxButton* actions_;
    keyed_list* recent_;
    wxTextCtrl* status_;
    bool selecting_ = false;  // selection changes made by the program itself
};

}  // namespace quillet::ui
