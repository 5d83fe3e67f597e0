#include "ui/widgets/keyed_list.h"

#include "core/text/scope_guard.h"
#include "platform/gui/a11y.h"

namespace quillet::ui {

keyed_list::keyed_list(wxWindow* parent, const wxString& heading, const wxSize& size)
    : wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, size, wxDV_SINGLE) {
    AppendTextColumn(heading, wxDATAVIEW_CELL_INERT);
    platform::fit_rows_to_width(this);
    platform::keep_headings_out_of_tab_order(this);
    platform::set_accessible_name(this, heading);
}

void keyed_list::set_heading(const wxString& heading) {
    if (GetColumn(0)->GetTitle() == heading) return;  // a new title lays the list out again
    GetColumn(0)->SetTitle(heading);
    platform::set_accessible_name(this, heading);
}

void keyed_list::append_row(const wxString& text, const std::string& key) { insert_row(GetItemCount(), text, key); }

void keyed_list::insert_row(int at, const wxString& text, const std::string& key) {
    wxVector<wxVariant> values;
    values.push_back(wxVariant(text));
    InsertItem(static_cast<unsigned>(at), values);
    keys_.insert(keys_.begin() + at, key);
}

std::optional<std::size_t> keyed_list::added_at_top(const std::vector<shown_row>& rows) const {
    if (keys_.empty()) return std::nullopt;
    const auto same = [&](std::size_t shown, const shown_row& r) {
        return keys_[shown] == r.key && row_text(static_cast<int>(shown)) == r.text;
    };
    std::size_t added = 0;
    while (added < rows.size() && !same(0, rows[added])) ++added;
    if (added == rows.size() || rows.size() - added > keys_.size()) return std::nullopt;
    for (std::size_t i = added; i < rows.size(); ++i)
        if (!same(i - added, rows[i])) return std::nullopt;
    return added;
}

void keyed_list::show_rows(const std::vector<shown_row>& rows) {
    change_rows_to(rows);
    // wx asks GTK to draw the whole list again at its idle time, which comes after GTK has
    // painted the changed rows; asked now, the two make one paint. The list never defers a
    // scroll, the other idle work that could point at a row gone by now.
    OnInternalIdle();
}

void keyed_list::change_rows_to(const std::vector<shown_row>& rows) {
    const auto added = added_at_top(rows);
    if (!added) {
        clear_rows();
        for (const auto& r : rows) append_row(r.text, r.key);
        return;
    }
    while (keys_.size() > rows.size() - *added) delete_row(static_cast<int>(keys_.size() - 1));
    for (std::size_t i = 0; i < *added; ++i) insert_row(static_cast<int>(i), rows[i].text, rows[i].key);
}

void keyed_list::clear_rows() {
    DeleteAllItems();
    keys_.clear();
}

wxString keyed_list::row_text(int row) const {
    if (row < 0 || row >= GetItemCount()) return {};
    return GetTextValue(static_cast<unsigned>(row), 0);
}

void keyed_list::set_row_text(int row, const wxString& text) {
    if (row < 0 || row >= GetItemCount()) return;
    if (FindFocus() == this && current_row() == row) return replace_focused_row(row, text);
    SetTextValue(text, static_cast<unsigned>(row), 0);
    platform::tell_row_changed(this, {row});
}

// Screen readers speak a row when the cursor comes to it, never when its text changes
// (Orca passes over name and text changes of a list's cells): the new text comes in a
// row of its own that takes the cursor, and the old row goes. The selection stays on
// the same place, so no one is told it changed.
void keyed_list::replace_focused_row(int row, const wxString& text) {
    const scope_guard done([this] { replacing_ = false; });
    replacing_ = true;
    insert_row(row, text, key_at(row));
    focus_row(row);
    delete_row(row + 1);
}

bool keyed_list::TryBefore(wxEvent& event) {
    if (replacing_ && event.GetEventType() == wxEVT_DATAVIEW_SELECTION_CHANGED) return true;
    return wxDataViewListCtrl::TryBefore(event);
}

void keyed_list::delete_row(int row) {
    DeleteItem(static_cast<unsigned>(row));
    keys_.erase(keys_.begin() + row);
}

std::string keyed_list::key_at(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < keys_.size() ? keys_[static_cast<std::size_t>(row)] : "";
}

int keyed_list::current_row() const { return ItemToRow(GetCurrentItem()); }

void keyed_list::focus_row(int row) {
    if (row < 0 || row >= GetItemCount()) return;
    platform::set_keyboard_cursor(this, {row});
    Select(RowToItem(row));
}

}  // namespace quillet::ui
