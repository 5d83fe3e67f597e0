/*
 * Offers the category names in a list and writes the chosen one into a feed's record. The list
 * rows and rows_ run in parallel, so a row number serves as an index into the names. The last row
 * stands for a new category: it enables the text field, and save then takes the name from there.
 * Saving changes the record in memory first and then stores the feed.
 */
#include "ui/screens/feeds/category_screen.h"

#include "core/state/app_state.h"
#include "core/store/feed_store.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

#include <set>

namespace quillet::ui {

namespace {
const char* kNewRow = "new...";

// The built-in categories and those in use, in byte order, then the row for a new one.
std::vector<std::string> category_rows(const app_state& state) {
    // The set both sorts and removes duplicates. With feeds in "tech" and "rss" the rows become
    // favorite, podcast, rss, tech and new...; a capital sorts before the small letters, so "News"
    // would come first.
    std::set<std::string> names = {"favorite", "podcast", "rss"};
    state.feeds.for_each([&](const feed_record& r) {
        if (r.category) names.insert(*r.category);
    });
    std::vector<std::string> rows(names.begin(), names.end());
    // Added after the sorted names so that it is the last row, which start_new_category relies on.
    rows.push_back(kNewRow);
    return rows;
}

// An empty string counts as blank too. Only spaces are skipped, so a tab makes a name non-blank.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
}  // namespace

category_screen::category_screen(main_frame& frame, std::string feed_key)
    : screen(&frame), frame_(frame), feed_key_(std::move(feed_key)), rows_(category_rows(frame.state())) {
    wxPanel* p = panel();
    p->SetBackgroundColour("white");
    list_ = new keyed_list(p, "Type Selection.", wxSize(240, 300));
    // Same order as rows_; the selection handler and save look names up by row number.
    for (const auto& name : rows_) list_->append_row(wxString::FromUTF8(name));
    list_->focus_row(0);
    // Bound after the first focus_row because the handler uses new_name_, which is only created
    // further down.
    list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        const int row = list_->ItemToRow(event.GetItem());
        if (row >= 0) new_name_->Enable(rows_[static_cast<std::size_t>(row)] == kNewRow);
    });
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { frame_.guarded([this] { save(); }); });
    platform::set_accessible_name(list_, "type Selection.");
    auto* label = new wxStaticText(p, wxID_ANY, "New Category name.");
    new_name_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
    platform::set_accessible_name(new_name_, "category Name.");
    new_name_->Disable();
    new_name_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { frame_.guarded([this] { save(); }); });

    screen_row row(p);
    row.add(list_);
    row.add(label, 0);
    row.add(new_name_);
    row.add(make_button(p, "Save.", [this] { save(); }));
    row.add(make_button(p, "Cancel.", [this] { cancel(); }));
}

std::vector<screen_key> category_screen::keys() {
    return {{wxACCEL_CTRL, 'N', [this] { start_new_category(); }},
            {wxACCEL_ALT, 'S', [this] { save(); }},
            {wxACCEL_ALT, 'B', [this] { cancel(); }}};
}

wxWindow* category_screen::first_focus() { return list_; }

void category_screen::start_new_category() {
    list_->focus_row(static_cast<int>(rows_.size()) - 1);
    // Enabled directly, without relying on the selection event, since a disabled field cannot take
    // the focus.
    new_name_->Enable();
    new_name_->SetFocus();
}

void category_screen::save() {
    const int row = list_->current_row();
    // With no current row nothing is stored and the screen stays open.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
    std::string name = rows_[static_cast<std::size_t>(row)];
    if (name == kNewRow) {
        name = new_name_->GetValue().utf8_string();
        if (blank(name)) return frame_.tell("Warning.", "When selecting the new option, the new name field is required.");
    }
    // A feed that moved to a new address meanwhile is not stored; Cancel still leaves.
    if (!frame_.state().feeds.update(feed_key_, [&](feed_record& r) { r.category = name; })) return;
    // Comes after the change in memory, since save_feed is handed only the key and not the new
    // category.
    save_feed(frame_.state().store, feed_key_);
    frame_.screens().close(*this);
}

void category_screen::cancel() { frame_.screens().close(*this); }

}  // namespace quillet::ui
