/*
 * Shows the directory's categories in a modal dialog and gives back the ids the user ticked. The
 * ticks live in choice_, and the list merely displays its row texts, so toggle changes the choice
 * first and then rewrites the row.
 */
#include "ui/screens/discovery/category_picker.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace quillet::ui {

category_picker::category_picker(wxWindow* parent, std::vector<discovery::directory_category> categories)
    : wxDialog(parent, wxID_ANY, "Categories."), choice_(std::move(categories)) {
    list_ = new keyed_list(this, "What categories would you like to search for?", wxSize(360, 400));
    // The categories were moved into choice_, so the rows are read from there and not from the
    // emptied parameter.
    for (std::size_t i = 0; i < choice_.categories().size(); ++i) list_->append_row(shown_text(choice_.row(i)));
    list_->focus_row(0);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        run_guarded(this, [&] { toggle(list_->ItemToRow(event.GetItem())); });
    });

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(list_, 1, wxEXPAND | wxALL, 5);
    wxSizer* buttons = CreateStdDialogButtonSizer(wxOK);
    box->Add(buttons, 0, wxEXPAND | wxALL, 5);
    if (auto* ok = FindWindow(wxID_OK)) platform::set_accessible_name(ok, "OK");
    fit_to_display(this, box);
    list_->SetFocus();
}

void category_picker::toggle(int row) {
    // A negative row must be refused before the cast, which would turn it into a huge index. When
    // the choice refuses the toggle, the row text is left alone.
    if (row < 0 || !choice_.toggle(static_cast<std::size_t>(row))) return;
    list_->set_row_text(row, shown_text(choice_.row(static_cast<std::size_t>(row))));
    Refresh();
}

std::optional<std::string> pick_categories(wxWindow* parent, std::vector<discovery::directory_category> categories) {
    category_picker picker(parent, std::move(categories));
    picker.ShowModal();
    // The return value of ShowModal is not looked at. The picker is a local object, so its choice
    // can still be read after the dialog has closed.
    return picker.choice().chosen_ids();
}

}  // namespace quillet::ui
