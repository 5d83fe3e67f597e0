/*
 * Lets the user choose rows and passes the chosen ones to a callback. The checked rows are kept as
 * a list of indices whose order is the order of the export. The rows themselves do not change
 * after construction, so an index stays good and is also the row's number in the list.
 */
#include "ui/screens/exchange/export_pick_screen.h"

#include "ui/main_frame.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/sizer.h>

#include <algorithm>
#include <numeric>

namespace quillet::ui {

// checked_ takes its size from rows_, as the parameter has been moved from by then. This relies on
// rows_ being declared before checked_.
export_pick_screen::export_pick_screen(main_frame& frame, std::vector<export_row> rows, submitted when_chosen)
    : screen(&frame),
      frame_(frame),
      rows_(std::move(rows)),
      checked_(rows_.size()),
      when_chosen_(std::move(when_chosen)) {
    std::iota(checked_.begin(), checked_.end(), std::size_t{0});
    wxPanel* p = panel();
    list_ = new keyed_list(p, "Which feeds are you exporting?", wxSize(420, 320));
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        frame_.guarded([&] { toggle(list_->ItemToRow(event.GetItem())); });
    });
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(list_, 1, wxEXPAND | wxALL, 5);
    for (auto [label, action] : {std::pair<const char*, std::function<void()>>{"Toggle All.", [this] { toggle_all(); }},
                                 {"Toggle Categories.", [this] { toggle_category(); }},
                                 {"Submit.", [this] { submit(); }}})
        box->Add(make_button(p, label, action), 0, wxEXPAND | wxALL, 5);
    p->SetSizer(box);
    fill();
}

wxWindow* export_pick_screen::first_focus() { return list_; }

// With three rows, unchecking row 0 and checking it again leaves 1, 2, 0, and the feeds come out
// in that order.
std::vector<export_row> export_pick_screen::chosen() const {
    std::vector<export_row> out;
    out.reserve(checked_.size());
    for (const std::size_t row : checked_) out.push_back(rows_[row]);
    return out;
}

bool export_pick_screen::is_checked(std::size_t row) const {
    return std::find(checked_.begin(), checked_.end(), row) != checked_.end();
}

wxString export_pick_screen::row_label(std::size_t row) const {
    return shown_text((is_checked(row) ? "Checked " : "Unchecked ") + rows_[row].title);
}

void export_pick_screen::fill() {
    list_->clear_rows();
    for (std::size_t row = 0; row < rows_.size(); ++row) list_->append_row(row_label(row));
    list_->focus_row(0);
}

void export_pick_screen::toggle(int row) {
    // The negative test comes first, so that the cast compares a real index.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
    const auto r = static_cast<std::size_t>(row);
    if (is_checked(r)) checked_.erase(std::find(checked_.begin(), checked_.end(), r));
    else checked_.push_back(r);
    list_->set_row_text(row, row_label(r));
}

// One checked row is enough to make this clear them all: with 2 of 5 checked, the first press
// unchecks both and the next checks all five, in row order again.
void export_pick_screen::toggle_all() {
    if (checked_.empty()) {
        checked_.resize(rows_.size());
        std::iota(checked_.begin(), checked_.end(), std::size_t{0});
    } else {
        checked_.clear();
    }
    fill();
    list_->SetFocus();
}

void export_pick_screen::toggle_category() {
    const std::vector<std::string> names = export_categories(rows_);
    std::vector<std::pair<std::string, std::string>> choices;
    // Feeds without a category are not offered as a choice.
    for (const auto& name : names)
        if (!name.empty()) choices.emplace_back(name, name);
    const auto picked = frame_.choose("Categories.", choices);
    if (picked)
        for (std::size_t row = 0; row < rows_.size(); ++row)
            if (rows_[row].category == *picked) toggle(static_cast<int>(row));
    list_->SetFocus();
}

void export_pick_screen::submit() {
    // The rows and the callback are copied to locals because closing may destroy this screen;
    // nothing after the close may use a member.
    const std::vector<export_row> rows = chosen();
    const submitted told = when_chosen_;
    frame_.screens().close(*this);
    if (told) told(rows);
}

}  // namespace quillet::ui
