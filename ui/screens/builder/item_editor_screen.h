// The feed builder's item editor: the project's items, the fields of the chosen item
// and the value of the chosen field. Items are added, deleted and, in a podcast, given
// their audio file; the project is saved, exported, or taken back to its wizard.
#pragma once

#include "core/builder/project.h"
#include "ui/screen_stack.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;
struct builder_session;

class item_editor_screen : public screen {
public:
    item_editor_screen(main_frame& frame, builder_session& session);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;

    builder_session& session() { return session_; }
    keyed_list& items_list() { return *items_; }
    keyed_list& details_list() { return *details_; }
    wxTextCtrl& entry_field() { return *entry_; }
    // Podcast projects only; nullptr for a text feed.
    wxButton* associate_button() { return associate_; }

    // Lists the fields of the item in this row (none for -1).
    void show_item(int row);
    // Shows the value of the shown item's field in this row.
    void show_field(int row);
    // The entry field's text becomes the value of the field it shows.
    void commit_entry();
    void add_item();
    void delete_item();
    void associate_file();
    void export_feed();
    void save();
    void back();

private:
    builder::feed_project& project();
    // Fills the item list again and puts its cursor on this row when the row exists.
    void fill_items(int cursor_row);
    void mark_changed();

    struct field_place {
        std::size_t item;
        std::size_t field;
    };

    main_frame& frame_;
    builder_session& session_;
    keyed_list* items_;
    keyed_list* details_;
    wxTextCtrl* entry_;
    wxButton* associate_ = nullptr;
    std::optional<std::size_t> shown_item_;
    std::optional<field_place> shown_field_;
    bool filling_ = false;
};

}  // namespace quillet::ui
