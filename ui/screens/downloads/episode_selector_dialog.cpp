/*
 * Lets the user check and uncheck episodes in a modal dialog. The checked state lives in the
 * selection alone and the rows only show its text, so each toggle changes the selection first and
 * then rewrites the rows concerned. A row has the same number in the list as in the selection,
 * because the list is filled in the selection's order.
 */
#include "ui/screens/downloads/episode_selector_dialog.h"

#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/popup_menu.h"

#include <wx/sizer.h>

namespace quillet::ui {

namespace {
const char* kHeading = "Which files would you like to download?";
}

episode_selector_dialog::episode_selector_dialog(wxWindow* parent, downloads::archive_offer offer)
    : wxDialog(parent, wxID_ANY, "Download entire archive.", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      selection_(std::move(offer)) {
    list_ = new keyed_list(this, kHeading, wxSize(420, 320));
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        run_guarded(this, [&] { toggle_row(list_->ItemToRow(event.GetItem())); });
    });
    auto* box = new wxBoxSizer(wxVERTICAL);
    const auto add = [box](wxWindow* w, int proportion) { box->Add(w, proportion, wxEXPAND | wxALL, 5); };
    add(list_, 1);
    add(make_button(this, "Toggle All.", [this] { toggle_all(); }), 0);
    if (selection_.has_seasons()) {
        season_button_ = make_button(this, "Toggle Season.", [this] { choose_season(); });
        add(season_button_, 0);
    }
    add(make_button(this, "Submit.", [this] { submit(); }), 0);
    fit_to_display(this, box);
    fill();
    list_->SetFocus();
}

void episode_selector_dialog::fill() {
    list_->clear_rows();
    list_->set_heading(kHeading);
    for (std::size_t row = 0; row < selection_.row_count(); ++row)
        list_->append_row(wxString::FromUTF8(selection_.row_text(row)));
    list_->focus_row(0);
}

void episode_selector_dialog::show_row(std::size_t row) {
    list_->set_row_text(static_cast<int>(row), wxString::FromUTF8(selection_.row_text(row)));
}

void episode_selector_dialog::toggle_row(int row) {
    // A negative row means no row; the cast below would turn it into a huge index.
    if (row < 0) return;
    selection_.toggle(static_cast<std::size_t>(row));
    show_row(static_cast<std::size_t>(row));
}

// Refills the whole list, which also takes the cursor back to the first row.
void episode_selector_dialog::toggle_all() {
    selection_.toggle_all();
    fill();
    list_->SetFocus();
}

void episode_selector_dialog::choose_season() {
    const std::vector<std::string> seasons = selection_.season_menu();
    // The answer is an index into `seasons`, or negative when nothing was picked.
    const int picked = pick_label("Seasons.", seasons, pick_from_menu);
    if (picked >= 0) toggle_season(seasons[static_cast<std::size_t>(picked)]);
}

void episode_selector_dialog::toggle_season(const std::string& season) {
    // The selection answers the rows it changed, and only their text is set again, so the list is
    // not rebuilt.
    for (std::size_t row : selection_.toggle_season(season)) show_row(row);
    list_->SetFocus();
}

std::vector<downloads::archive_episode> choose_episodes(wxWindow* parent, downloads::archive_offer offer) {
    episode_selector_dialog dialog(parent, std::move(offer));
    dialog.ShowModal();
    // The selection belongs to the dialog, so the episodes are read after the modal loop ends and
    // before the dialog goes out of scope.
    return dialog.selection().chosen();
}

}  // namespace quillet::ui
