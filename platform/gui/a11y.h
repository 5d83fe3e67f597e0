// What screen readers see on GTK: accessible names, where wxWindow::SetName alone never
// reaches the accessibility tree, and the keyboard cursor of native lists and trees.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

class wxDataViewCtrl;
class wxMenu;
class wxMenuItem;
class wxWindow;

namespace quillet::platform {

// Sets the window's name and the ATK name of the GTK widget that takes the focus.
void set_accessible_name(wxWindow* w, const wxString& name);

// Sets the ATK description, said after the name, of the GTK widget that takes the focus.
// A screen reader that comes to a focus from a pop-up menu or a screen that is gone says
// the window and the focus alone, not the panel: a screen's purpose goes here then.
void set_accessible_description(wxWindow* w, const wxString& description);

// Tells a screen reader once more where the caret of a focused text is. One that runs
// behind takes the text's earlier caret moves, read once the text has the focus, for the
// focus itself and says nothing more; a caret move after the focus comes last and is
// heard as what it is. Nothing for other controls.
void repeat_caret(wxWindow* w);

// Has a screen reader say the message at the cursor's row of a focused list, which
// stays where it is (after a row's command, what it did). It comes as a passing change
// of the row's description, which Orca speaks for the focus.
void say_at_cursor_row(wxDataViewCtrl* list, const wxString& message);

// The ATK name of a pop-up menu, which GTK leaves empty ("menu" alone is announced).
void set_menu_name(wxMenu& menu, const wxString& name);

// From now on every message box is announced by its caption, not by its icon
// ("Information"), which is what GTK names it otherwise. Once is enough.
void name_message_boxes_by_caption();

// Shows a key in the menu item's accelerator column (wx flags and key code, as in an
// accelerator table) without binding it: the label's text stays as it is.
void show_key_beside(wxMenuItem* item, int flags, int key);
// The key a menu item shows that way, as "Ctrl+N"; empty when it shows none.
std::string key_shown_beside(wxMenuItem* item);

// Puts GTK's own cursor (where the next arrow key starts, what a screen reader follows)
// and the selection on the row at this path: child indices from the top level down.
void set_keyboard_cursor(wxDataViewCtrl* view, const std::vector<int>& path);

// Keeps the column headings of a list or tree out of the Tab order: the heading is the
// list's name, not a stop of its own. Once the columns are added.
void keep_headings_out_of_tab_order(wxDataViewCtrl* view);

// Tells GTK that the row at this path changed in place: wx only redraws it, so the
// accessible cells would keep the old text, and a screen reader with them.
void tell_row_changed(wxDataViewCtrl* view, const std::vector<int>& path);

// A label, or a button's label, that is given less width than its text needs ends in an
// ellipsis on screen; its accessible name keeps the whole text.
void end_in_ellipsis(wxWindow* w);

// The columns of a list or tree share its width instead of growing past it, and a row
// too long for its column ends in an ellipsis. Once the columns are added.
void fit_rows_to_width(wxDataViewCtrl* view);

// Lets a control that GTK keeps out of the focus chain (a gauge) take the focus, so
// that a screen reader announces it with its value.
void make_focusable(wxWindow* w);

// Draws a gauge's bar `height` pixels high instead of the theme's thin line, and has
// the gauge ask for that height.
void set_bar_height(wxWindow* gauge, int height);

}  // namespace quillet::platform
