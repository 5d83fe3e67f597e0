/*
 * Shows the new version's change notes in a modal dialog and turns the button pressed into an
 * update_answer. The two answering buttons end the dialog with wxID_YES or wxID_NO, which
 * answer_of() translates; the newsletter button runs its callback and leaves the dialog open.
 */
#include "ui/screens/updater/update_dialog.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/layout.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace quillet::ui {

namespace {

// Read-only notes that Tab still reaches, so a screen reader can read them line by line.
class notes_box : public wxTextCtrl {
public:
    explicit notes_box(wxWindow* parent)
        : wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(900, 800), wxTE_MULTILINE | wxTE_READONLY) {}
    bool AcceptsFocusFromKeyboard() const override { return true; }
};

}  // namespace

wxString update_announcement(const std::string& running_version, const std::string& new_version) {
    return wxString::FromUTF8("A New version is available. You are running version " + running_version +
                              " but version " + new_version + " is now available for download.");
}

update_dialog::update_dialog(wxWindow* parent, const std::string& running_version, const updater::update_offer& offer,
                             std::function<void()> open_newsletter)
    : wxDialog(parent, wxID_ANY, "") {
    auto* label = new wxStaticText(this, wxID_ANY, "Changes.");
    // Controls are created in the order Tab visits them: the notes, "Update now.", "Skip." and the
    // newsletter button.
    notes_ = new notes_box(this);
    const wxString announcement = update_announcement(running_version, offer.version);
    SetTitle(announcement);
    platform::set_accessible_name(this, announcement);
    platform::set_accessible_name(notes_, "Changes.");
    notes_->ChangeValue(wxString::FromUTF8(offer.notes));
    // Puts the caret at the start, so that reading begins with the first line of the notes.
    notes_->SetInsertionPoint(0);

    auto* update_now = make_button(this, "Update now.", [this] { EndModal(wxID_YES); });
    auto* skip = make_button(this, "Skip.", [this] { EndModal(wxID_NO); });
    auto* subscribe = make_button(this, "Subscribe to the updates and new releases newsletter.",
                                  [this, open = std::move(open_newsletter)] {
                                      open();
                                      // Pressing the button moved the focus to it; this takes the
                                      // user back to the notes.
                                      notes_->SetFocus();
                                  });
    skip->SetId(wxID_NO);  // so Escape answers as "Skip." does
    SetEscapeId(wxID_NO);

    auto* box = new wxBoxSizer(wxVERTICAL);
    // The casts give the list one element type, which the loop needs because the pointers are of
    // different classes.
    for (wxWindow* w : {static_cast<wxWindow*>(label), static_cast<wxWindow*>(notes_), static_cast<wxWindow*>(update_now),
                        static_cast<wxWindow*>(skip), static_cast<wxWindow*>(subscribe)})
        box->Add(w, 1, wxEXPAND | wxALL, 5);
    fit_to_display(this, box);
    notes_->SetFocus();
}

updater::update_answer update_dialog::answer_of(int modal_result) {
    // Whatever is not wxID_YES means skip, so a dialog ended in some unexpected way, say with
    // wxID_CANCEL, never starts an update.
    return modal_result == wxID_YES ? updater::update_answer::update_now : updater::update_answer::skip;
}

updater::update_answer ask_about_update(wxWindow* parent, const std::string& running_version,
                                        const updater::update_offer& offer, std::function<void()> open_newsletter) {
    update_dialog dialog(parent, running_version, offer, std::move(open_newsletter));
    return update_dialog::answer_of(dialog.ShowModal());
}

}  // namespace quillet::ui
