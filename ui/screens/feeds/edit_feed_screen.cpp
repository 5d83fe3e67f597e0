/*
 * Fills a form from a feed's record and sends the changed address and login to the progress
 * screen, together with the key of the feed to change. The outcome returns through finished: only
 * a filed change leaves the form. The record is read once, in the constructor, so later changes to
 * it do not show here.
 */
#include "ui/screens/feeds/edit_feed_screen.h"

#include "core/state/app_state.h"
#include "core/store/passwords.h"
#include "core/view/feed_status.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/screens/feeds/subscribe_progress_screen.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

namespace quillet::ui {

namespace {
// A password whose protection key is lost is left for the user to type again.
std::string readable_password(const feed_login& login) {
    try {
        return read_password(login.stored_password);
    } catch (const std::exception&) {
        // The field then starts empty. Letting the exception out would keep the whole screen from
        // opening, and the address could not be edited either.
        return {};
    }
}
}  // namespace

edit_feed_screen::edit_feed_screen(main_frame& frame, std::string feed_key)
    : screen(&frame), frame_(frame), feed_key_(std::move(feed_key)) {
    // There may be no record under this key. Each use below tests for that, and the form then
    // opens with an empty status and login.
    const auto record = frame.state().feeds.get(feed_key_);
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Feed Info."), 0);
    // Taken once: a check that ends meanwhile does not change it.
    const std::string status = record ? view::feed_status_text(*record) : std::string();
    status_ = new wxTextCtrl(p, wxID_ANY, wxString::FromUTF8(status), wxDefaultPosition, wxSize(300, -1), wxTE_READONLY);
    platform::set_accessible_name(status_, "Feed Info.");
    row.add(status_);
    fields_.emplace(p, row, [this] { save(); });
    const bool has_login = record && record->login;
    // The key goes in as the address, so the form starts with the address the feed is filed under.
    fields_->fill(feed_key_, has_login ? record->login->user : "", has_login ? readable_password(*record->login) : "");
    // Named, the panel is announced as the focus enters it: it says which feed is edited.
    if (record) platform::set_accessible_name(p, wxString::FromUTF8("Editing the feed " + record->display_name + "."));
    row.add(make_button(p, "Save", [this] { save(); }));
    row.add(make_button(p, "Cancel.", [this] { cancel(); }));
}

std::vector<screen_key> edit_feed_screen::keys() {
    return {{wxACCEL_ALT, 'S', [this] { save(); }},
            {wxACCEL_ALT, 'B', [this] { cancel(); }}};
}

void edit_feed_screen::save() {
    auto checked = fields_->check();
    if (!checked.request) return frame_.tell("Error!", wxString::FromUTF8(checked.refusal));
    // The key is copied, not moved, because the form stays open and needs it again when the user
    // retries after a failure.
    start_changing_subscription(frame_, feed_key_, std::move(*checked.request),
                                [this](const subscribe_result& r) { finished(r); });
}

void edit_feed_screen::cancel() { frame_.screens().close(*this); }

void edit_feed_screen::finished(const subscribe_result& result) {
    switch (result.outcome) {
        // The key to select comes from the result and not from feed_key_, since a changed address
        // can give the feed a new key.
        case subscribe_outcome::filed:
            frame_.screens().close_to_bottom();
            return frame_.home().select_feed(result.key);
        // Unlike in the add form, an address that is already subscribed does not end the editing:
        // the user is put back on the address to type another.
        case subscribe_outcome::already_subscribed:
        case subscribe_outcome::failed: return fields_->address().SetFocus();
        case subscribe_outcome::stopped: return;
    }
}

void open_edit_feed(main_frame& frame, const std::string& feed_key) {
    // The constructor copes with a missing record but would show a nearly empty form, so a deleted
    // feed is turned away first.
    if (!frame.state().feeds.contains(feed_key))
        return frame.tell("Warning.", "This feed has been deleted and can no longer be accessed.");
    frame.screens().open<edit_feed_screen>(frame, feed_key);
}

}  // namespace quillet::ui
