// The channel wizard of a text or podcast feed: one row per channel field, the value of
// the chosen field, and the feed's name. Continue makes the project and opens the item
// editor; Cancel goes back to the start screen, dropping the project.
#pragma once

#include "core/builder/project.h"
#include "ui/screen_stack.h"

#include <wx/textctrl.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;
struct builder_session;

class channel_wizard_screen : public screen {
public:
    // A new feed of `kind`; with `reopened`, the open project's channel fields and name.
    channel_wizard_screen(main_frame& frame, builder_session& session, builder::feed_kind kind, bool reopened);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;

    builder_session& session() { return session_; }
    keyed_list& fields_list() { return *list_; }
    wxTextCtrl& entry_field() { return *entry_; }
    wxTextCtrl& name_field() { return *name_; }

    // Shows the value of the field in this row, after keeping what the entry field holds.
    void show_field(int row);
    // The entry field's text becomes the value of the field it shows.
    void commit_entry();
    void go_on();
    void cancel();

private:
    bool leaving_changes_behind() const;

    main_frame& frame_;
    builder_session& session_;
    builder::feed_kind kind_;
    bool reopened_;
    builder::field_list fields_;
    std::optional<std::string> shown_key_;
    keyed_list* list_;
    wxTextCtrl* entry_;
    wxTextCtrl* name_;
};

}  // namespace quillet::ui
