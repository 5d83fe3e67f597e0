/*
 * Collects the channel fields and the name of a feed, stores them in the session as a project and
 * hands over to the item editor. The edits live in fields_, a copy of either the kind's template
 * or the open project's channel, so the session's project stays untouched until go_on replaces it.
 * One entry field serves all the rows: show_field puts a value into it, and commit_entry has to
 * take the text back before another row is shown or fields_ is judged.
 */
#include "ui/screens/builder/channel_wizard_screen.h"

#include "core/text/ascii.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/screens/builder/builder_session.h"
#include "ui/screens/builder/item_editor_screen.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/message_box.h"

#include <wx/stattext.h>

namespace quillet::ui {

using builder::feed_project;

// Reopening also needs a project in the session, because the initializer of fields_ dereferences
// it; without one the wizard starts from the template.
channel_wizard_screen::channel_wizard_screen(main_frame& frame, builder_session& session, builder::feed_kind kind,
                                             bool reopened)
    : screen(&frame),
      frame_(frame),
      session_(session),
      kind_(kind),
      reopened_(reopened && session.project),
      fields_(reopened_ ? session.project->channel : builder::channel_template(kind)) {
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Items required for this feed."), 0);
    list_ = new keyed_list(p, "Things required to create the feed.", wxSize(240, 300));
    // The rows come from the template while the values may come from a reopened project, so the
    // two are matched by key and not by position.
    for (const auto& f : builder::channel_template(kind)) list_->append_row(wxString::FromUTF8(f.key), f.key);
    row.add(list_);
    row.add(new wxStaticText(p, wxID_ANY, "Data for this entry:"), 0);
    entry_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
    platform::set_accessible_name(entry_, "Data for this entry:");
    row.add(entry_);
    row.add(new wxStaticText(p, wxID_ANY, "Name of the feed:"), 0);
    name_ = new wxTextCtrl(p, wxID_ANY, reopened_ ? wxString::FromUTF8(session.project->name) : wxString(),
                           wxDefaultPosition, wxSize(200, -1));
    platform::set_accessible_name(name_, "Name of the feed:");
    row.add(name_);
    row.add(make_button(p, "Continue.", [this] { go_on(); }));
    row.add(make_button(p, "Cancel.", [this] { cancel(); }));

    // The cursor is placed before the handler is bound, so the first value needs the direct call.
    // shown_key_ is still empty then, and the commit inside show_field does nothing.
    list_->focus_row(0);
    show_field(0);
    list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        frame_.guarded([&] { show_field(list_->ItemToRow(event.GetItem())); });
    });
    entry_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        // Skip lets the native control finish its own focus handling. The commit runs just while
        // the screen is still on the stack, since focus can also be lost as it closes.
        event.Skip();
        if (frame_.screens().is_open(this)) frame_.guarded([this] { commit_entry(); });
    });
}

std::vector<screen_key> channel_wizard_screen::keys() {
    return {{wxACCEL_ALT, 'C', [this] { go_on(); }}, {wxACCEL_ALT, 'B', [this] { cancel(); }}};
}

wxWindow* channel_wizard_screen::first_focus() { return list_; }

void channel_wizard_screen::show_field(int row) {
    commit_entry();
    const std::string key = list_->key_at(row);
    if (key.empty()) return;
    shown_key_ = key;
    // With a key held twice the later value shows; every entry of the key takes an edit.
    for (const auto& f : fields_)
        if (f.key == key) entry_->ChangeValue(wxString::FromUTF8(f.value));
}

void channel_wizard_screen::commit_entry() {
    if (!shown_key_) return;
    const std::string value = entry_->GetValue().utf8_string();
    for (auto& f : fields_)
        if (f.key == *shown_key_) f.value = value;
}

void channel_wizard_screen::go_on() {
    commit_entry();
    for (const auto& f : fields_)
        if (f.value.empty()) return frame_.tell("Error.", wxString::FromUTF8("You need to fill out " + f.key + "."));
    const std::string name(text::trim_spaces(name_->GetValue().utf8_string()));
    if (!builder::valid_feed_name(name))
        return frame_.tell("Error.",
                           "The feed name is not valid. Feed names may not contain slashes, dots, or colons, and must "
                           "be filled out.");
    // The wizard edits the channel and the name, so a reopened project's items are carried over.
    // The comparison has to come before the move, which overwrites the project it compares with.
    feed_project made{kind_, fields_, reopened_ ? session_.project->items : std::vector<builder::field_list>{}, name};
    if (!reopened_ || made != *session_.project) session_.unsaved_changes = true;
    session_.project = std::move(made);
    frame_.screens().replace<item_editor_screen>(*this, frame_, session_);
}

bool channel_wizard_screen::leaving_changes_behind() const {
    // A new feed is left without a question. For a reopened one the flag covers changes made
    // earlier, and the two comparisons cover those made here.
    if (!reopened_) return false;
    const std::string name(text::trim_spaces(name_->GetValue().utf8_string()));
    return session_.unsaved_changes || fields_ != session_.project->channel || name != session_.project->name;
}

void channel_wizard_screen::cancel() {
    commit_entry();
    if (leaving_changes_behind() &&
        !ask_yes_no(&frame_, "Confirmation.",
                    "This feed has changes that have not been saved. Do you want to leave it and lose them?"))
        return;
    frame_.screens().close(*this);
}

}  // namespace quillet::ui
