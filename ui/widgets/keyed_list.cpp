#include "ui/widgets/keyed_list.h"

#include "platform/gui/a11y.h"

namespace quillet::ui {

keyed_list::keyed_list(wxWindow* parent, const wxString& heading, const wxSize& size)
    : wxDataViewListCtrl(parent, wxID_ANY, wxDefaultPosition, size, wxDV_SINGLE) {
    AppendTextColumn(heading, wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
    platform::set_accessible_name(this, heading);
}

void keyed_list::set_heading(const wxString& heading) {
    if (GetColumn(0)->GetTitle() == heading) return;  // a new title lays the list out again
    GetColumn(0)->SetTitle(heading);
    platform::set_accessible_name(this, heading);
}

void keyed_list::append_row(const wxString& text, const std::string& key) {
    wxVector<wxVariant> row;
    row.push_back(wxVariant(text));
    AppendItem(row);
    keys_.push_back(key);
}

void keyed_list::clear_rows() {
    DeleteAllItems();
    keys_.clear();
}

wxString keyed_list::row_text(int row) const {
    if (row < 0 || row >= GetItemCount()) return {};
    return GetTextValue(static_cast<unsigned>(row), 0);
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
