/*
 * Edits the items of the session's project in place through two lists and one entry field:
 * choosing an item lists its fields, and choosing a field shows its value. The text goes back to
 * the project through commit_entry, which the actions call first so that they work on what the
 * user last typed. shown_item_ and shown_field_ are positions in the project, so they must be
 * renewed whenever items are inserted or erased; fill_items does that. filling_ keeps the lists'
 * own selection events from acting while rows are being rebuilt. Changes set the session's unsaved
 * flag, and a successful save clears it.
 */
#include "ui/screens/builder/item_editor_screen.h"

#include "audio/audio.h"
#include "core/builder/export_checks.h"
#include "core/builder/project_file.h"
#include "core/builder/rss_writer.h"
#include "core/state/app_state.h"
#include "core/text/scope_guard.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/screens/builder/builder_session.h"
#include "ui/screens/builder/channel_wizard_screen.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace quillet::ui {

using namespace builder;

namespace {
// Opened and released at once: only whether the audio layer can open it matters.
bool opens_as_audio(const fs::path& file) {
    // Failure to open is reported by an exception, which is turned into a plain answer here. The
    // temporary stream is destroyed at the end of its statement, so the file is not kept open.
    try {
        audio::Stream::open_file(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

item_editor_screen::item_editor_screen(main_frame& frame, builder_session& session)
    : screen(&frame), frame_(frame), session_(session) {
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Items in feed."), 0);
    items_ = new keyed_list(p, "Things required to create the feed.", wxSize(240, 300));
    // It replaces the wizard or the start screen, whose focus is gone: whose items these
    // are goes with the first focus, not the panel.
    platform::set_accessible_description(items_, wxString::FromUTF8("Items in feed " + project().name + "."));
    row.add(items_);
    row.add(new wxStaticText(p, wxID_ANY, "Details of item."), 0);
    details_ = new keyed_list(p, "Details of item.", wxSize(200, 300));
    row.add(details_);
    row.add(new wxStaticText(p, wxID_ANY, "Data for this entry:"), 0);
    entry_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
    platform::set_accessible_name(entry_, "Data for this entry:");
    row.add(entry_);
    // A text feed gets no such button, and associate_ keeps its null value.
    if (project().kind == feed_kind::podcast) {
        associate_ = make_button(p, "Associate a file with this item.", [this] { associate_file(); });
        row.add(associate_);
    }
    row.add(make_button(p, "Delete this item.", [this] { delete_item(); }));
    row.add(make_button(p, "Add new item.", [this] { add_item(); }));
    row.add(make_button(p, "Export.", [this] { export_feed(); }));
    row.add(make_button(p, "Save.", [this] { save(); }));
    row.add(make_button(p, "Back.", [this] { back(); }));

    // The lists are filled before the handlers are bound; fill_items itself calls show_item, so
    // the details of the first item are there without an event.
    fill_items(0);
    items_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        if (!filling_) frame_.guarded([&] { show_item(items_->ItemToRow(event.GetItem())); });
    });
    details_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        if (!filling_) frame_.guarded([&] { show_field(details_->ItemToRow(event.GetItem())); });
    });
    entry_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        // Losing focus to a button or a list stores the text too. The check keeps a focus event
        // that arrives while the screen closes from touching the project.
        if (frame_.screens().is_open(this)) frame_.guarded([this] { commit_entry(); });
    });
}

std::vector<screen_key> item_editor_screen::keys() {
    return {{wxACCEL_ALT, 'D', [this] { delete_item(); }},
            {wxACCEL_ALT, 'A', [this] { add_item(); }},
            {wxACCEL_ALT, 'E', [this] { export_feed(); }},
            {wxACCEL_ALT, 'S', [this] { save(); }}};
}

wxWindow* item_editor_screen::first_focus() { return items_; }

// The session must hold a project whenever this is called, as the optional is dereferenced without
// a check.
feed_project& item_editor_screen::project() { return *session_.project; }

void item_editor_screen::mark_changed() { session_.unsaved_changes = true; }

// Callers store the entry field first: after the change the field it showed may stand elsewhere.
void item_editor_screen::fill_items(int cursor_row) {
    // With no shown field, the commit inside show_item does nothing. Otherwise the old text would
    // be written to whatever item now stands at the old position.
    shown_field_.reset();
    // After deleting row 2 of three items, two are left and 2 < 2 is false, so no row is focused
    // and the details stay empty. After deleting row 1, row 1 exists and shows the former row 2.
    const bool row_exists = cursor_row >= 0 && static_cast<std::size_t>(cursor_row) < project().items.size();
    {
        // The guard clears the flag even when filling throws. The inner block ends before
        // show_item is called, because show_item sets and clears the same flag itself.
        const scope_guard done([this] { filling_ = false; });
        filling_ = true;
        items_->clear_rows();
        items_->set_heading("Required content.");
        // The value of an item's first field is its row text, so an item must hold at least one
        // field.
        for (const auto& item : project().items) items_->append_row(wxString::FromUTF8(item.front().value));
        if (row_exists) items_->focus_row(cursor_row);
    }
    show_item(row_exists ? cursor_row : -1);
}

void item_editor_screen::show_item(int row) {
    // The old field has to be stored while shown_field_ still points at it and before the entry
    // field is emptied.
    commit_entry();
    const scope_guard done([this] { filling_ = false; });
    filling_ = true;
    shown_field_.reset();
    entry_->ChangeValue("");
    details_->clear_rows();
    // A row outside the items, such as -1, leaves both the details and the entry field empty and
    // forgets the shown item.
    if (row < 0 || static_cast<std::size_t>(row) >= project().items.size()) {
        shown_item_.reset();
        return;
    }
    shown_item_ = static_cast<std::size_t>(row);
    details_->set_heading("Item details:");
    for (const auto& f : project().items[*shown_item_]) details_->append_row(wxString::FromUTF8(f.key));
}

void item_editor_screen::show_field(int row) {
    commit_entry();
    if (!shown_item_ || row < 0) return;
    const field_list& item = project().items[*shown_item_];
    const auto field = static_cast<std::size_t>(row);
    // Rows of the details list match the item's fields by position, so the index is checked
    // against the item before it is kept.
    if (field >= item.size()) return;
    shown_field_ = field_place{*shown_item_, field};
    entry_->ChangeValue(wxString::FromUTF8(item[field].value));
}

// The place was fixed when the value was shown, so a later change of selection or of
// the focus never sends the text to another field.
void item_editor_screen::commit_entry() {
    // Nothing is stored when no field is shown or when the session no longer has a project.
    if (!shown_field_ || !session_.project) return;
    project_field& f = project().items[shown_field_->item][shown_field_->field];
    const std::string value = entry_->GetValue().utf8_string();
    // Equal text returns early, so merely moving through the fields does not mark the feed as
    // changed.
    if (f.value == value) return;
    f.value = value;
    mark_changed();
    // The title also appears in the item list, so its row is updated in place; refilling the list
    // here would reset the shown field.
    if (f.key == kTitleKey) items_->set_row_text(static_cast<int>(shown_field_->item), wxString::FromUTF8(value));
}

void item_editor_screen::add_item() {
    commit_entry();
    // Inserting at the front moves the existing items up by one: what was item 0 becomes item 1.
    // The text is therefore committed before, and the list is refilled after.
    project().items.insert(project().items.begin(), new_item(project().kind, std::chrono::system_clock::now()));
    mark_changed();
    fill_items(items_->current_row());
    items_->SetFocus();
}

void item_editor_screen::delete_item() {
    commit_entry();
    const int row = items_->current_row();
    if (row < 0 || static_cast<std::size_t>(row) >= project().items.size())
        return frame_.tell("Error.", "Select a item first.");
    // The row was checked against the item count, because erasing at end() or beyond is undefined.
    project().items.erase(project().items.begin() + row);
    mark_changed();
    fill_items(row);
    items_->SetFocus();
}

void item_editor_screen::associate_file() {
    commit_entry();
    const int row = items_->current_row();
    if (row < 0 || static_cast<std::size_t>(row) >= project().items.size())
        return frame_.tell("Error.", "Select an item first.");
    const auto path = session_.choose_file("Choose a file to associate with this item.",
                                           "audio files (*.mp3; *.ogg; *.wav)|*.mp3;*.wav;*.ogg");
    if (!path) return;
    const wxString shown_path = wxString::FromUTF8(path->string());
    // The type is told by the file's own name, so a folder named "x.mp3" proves nothing.
    const std::string original_name = path->filename().string();
    const auto type = media_type_for(original_name);
    if (!type) return frame_.tell("OOPS!", shown_path + " does not appear to be a wav, mp3, or ogg file.");
    std::error_code ec;
    // The error code form does not throw, so a missing or unreadable file ends in the same message
    // as one that is no audio. The length is kept for the media details below.
    const std::uintmax_t length = fs::file_size(*path, ec);
    if (ec || !opens_as_audio(*path)) return frame_.tell("OOPS!", shown_path + " does not appear to be openable.");
    const auto answer = frame_.ask("Please enter the URL at which this file will sit. Do not include the file name.");
    // Cancelling ends quietly, while an empty answer is refused. That refusal also protects back()
    // below, which needs at least one character.
    if (!answer) return;
    if (answer->empty()) return frame_.tell("OOPS!", "That is required.");
    std::string address = *answer;
    if (address.back() != '/') address += '/';
    std::string file_name = original_name;
    // Spaces become dots in the recorded link while the file on disk keeps its name, hence the
    // warning. With "media" and "my show.mp3", the address becomes "media/" and the link
    // "media/my.show.mp3".
    if (file_name.find(' ') != std::string::npos) {
        std::replace(file_name.begin(), file_name.end(), ' ', '.');
        frame_.tell("Warning.", wxString::FromUTF8("For an RSS feed to be valid, file names may not contain spaces. We "
                                                   "have recorded the link as " +
                                                   address + file_name +
                                                   ", but you will obviously need to rename the file to match."));
    }
    set_media(project().items[static_cast<std::size_t>(row)],
              {std::string(kMediaKey), address + file_name, media_details{length, *type}});
    mark_changed();
    // The details list still shows the fields from before the media was set, so both lists are
    // filled again with the cursor on the same item.
    fill_items(row);
}

void item_editor_screen::export_feed() {
    commit_entry();
    // Dropping repeated keys alters the project itself, so it counts as an unsaved change even if
    // the export then fails. It runs before the check, which thus sees the reduced channel.
    if (drop_repeated_channel_keys(project())) mark_changed();
    if (const auto problem = export_problem(project(), frame_.state().categories))
        return frame_.tell("Error.", wxString::FromUTF8(*problem));
    const fs::path save_path = frame_.state().save_path();
    try {
        write_rss_file(project(), save_path);
    } catch (const std::exception&) {
        return frame_.tell("Error.", "Unable to open save file.");
    }
    // The unsaved flag stays as it is, since an export writes the RSS file and not the project
    // file.
    frame_.tell("Great!", wxString::FromUTF8("Your RSS has been successfully exported! you can find it at " +
                                             rss_file_path(save_path, project().name).string()));
}

void item_editor_screen::save() {
    commit_entry();
    try {
        save_project(project(), frame_.state().save_path());
    } catch (const std::exception&) {
        return frame_.tell("Uh oh!", "I was unable to save the feed.");
    }
    // Reached only when save_project did not throw, so a failed save leaves the changes marked as
    // unsaved.
    session_.unsaved_changes = false;
    frame_.tell("Great!", "Feed saved!");
}

void item_editor_screen::back() {
    commit_entry();
    // The project stays in the session, and the wizard is told to reopen it, so its fields, name
    // and items are kept.
    frame_.screens().replace<channel_wizard_screen>(*this, frame_, session_, project().kind, true);
}

}  // namespace quillet::ui
