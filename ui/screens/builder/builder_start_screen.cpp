/*
 * Offers the ways into the feed builder and holds the session they share. A new feed goes to the
 * wizard with no project yet, while an existing one is loaded into the session before the item
 * editor opens on it. Once the screens above have closed, `uncovered` empties the session for the
 * next choice.
 */
#include "ui/screens/builder/builder_start_screen.h"

#include "core/builder/project_file.h"
#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/screens/builder/channel_wizard_screen.h"
#include "ui/screens/builder/item_editor_screen.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/feed_tree.h"
#include "ui/widgets/layout.h"

namespace quillet::ui {

using builder::feed_kind;

builder_start_screen::builder_start_screen(main_frame& frame) : screen(&frame), frame_(frame) {
    // The folder is read at each call, so a changed save path counts at once.
    session_.choose_file = [&frame](const wxString& message, const wxString& wildcard) {
        return ask_for_file(&frame, message, wildcard, frame.state().save_path());
    };
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::feed_builder));
    screen_row row(p);
    text_feed_button_ = make_button(p, "Create a text rss feed.", [this] { create_feed(feed_kind::text); });
    row.add(text_feed_button_);
    row.add(make_button(p, "Create a podcast feed.", [this] { create_feed(feed_kind::podcast); }));
    row.add(make_button(p, "Edit a feed.", [this] { edit_feed(); }));
    row.add(make_button(p, "Back.", [this] { leave(); }));
}

std::vector<screen_key> builder_start_screen::keys() {
    return {{wxACCEL_ALT, 'T', [this] { create_feed(feed_kind::text); }},
            {wxACCEL_ALT, 'P', [this] { create_feed(feed_kind::podcast); }},
            {wxACCEL_ALT, 'E', [this] { edit_feed(); }},
            {wxACCEL_ALT, 'B', [this] { leave(); }}};
}

wxWindow* builder_start_screen::first_focus() { return text_feed_button_; }

// The stack destroys a closed screen only after the event, so the one just closed may still exist
// here and must no longer touch the project.
void builder_start_screen::uncovered() {
    session_.project.reset();
    session_.unsaved_changes = false;
}

void builder_start_screen::create_feed(feed_kind kind) {
    frame_.screens().open<channel_wizard_screen>(frame_, session_, kind, false);
}

void builder_start_screen::edit_feed() {
    const auto path = session_.choose_file("Choose a Quillet RSS exported feed.", "qrss files (*.qrss)|*.qrss");
    if (!path) return;
    const wxString shown_path = wxString::FromUTF8(path->string());
    if (path->string().find(".qrss") == std::string::npos)
        return frame_.tell("OOPS!", shown_path + " does not appear to be a Quillet RSS file!");
    // A failed load throws before the assignment, so the session keeps what it held.
    try {
        session_.project = builder::load_project(*path);
    } catch (const builder::project_error& e) {
        return frame_.tell("OOPS!", shown_path + " could not be opened as a feed project. " + wxString::FromUTF8(e.what()));
    }
    session_.unsaved_changes = false;
    frame_.screens().open<item_editor_screen>(frame_, session_);
}

// Closing moves the focus itself, so the tree takes it afterwards; `frame_` is still valid then
// because the stack defers destroying this screen.
void builder_start_screen::leave() {
    frame_.screens().close(*this);
    frame_.home().tree().SetFocus();
}

}  // namespace quillet::ui
