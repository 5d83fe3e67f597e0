/*
 * Shows a vector of rows through a virtual list model, which hands out a row's text when the
 * control asks for it. show_rows swaps the vector, and the row numbers the other methods take are
 * indexes into it. A row number is not an entry number: entry_at turns one into the other.
 */
#include "ui/screens/items/entry_list.h"

#include "platform/gui/a11y.h"
#include "ui/widgets/shown_text.h"

namespace quillet::ui {

class entry_list::rows_model : public wxDataViewVirtualListModel {
public:
    rows_model() : wxDataViewVirtualListModel(0) {}

    void replace(std::vector<view::entry_row> rows) {
        rows_ = std::move(rows);
        // The control may ask for values as soon as it is reset, so the new rows must be in place
        // first.
        Reset(static_cast<unsigned>(rows_.size()));
    }
    const std::vector<view::entry_row>& rows() const { return rows_; }

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int) const override {
        value = row < rows_.size() ? shown_text(rows_[row].text) : wxString();
    }
    bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }

private:
    std::vector<view::entry_row> rows_;
};

entry_list::entry_list(wxWindow* parent, const wxString& heading, const wxSize& size)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, size, wxDV_SINGLE), model_(new rows_model) {
    // The model is born with one reference, which model_ holds; the control adds its own here, so
    // the model lives until both let go.
    AssociateModel(model_.get());
    AppendTextColumn(heading, 0, wxDATAVIEW_CELL_INERT);
    // Also spares measuring every row to size the column, which would cost as much as the rows.
    platform::fit_rows_to_width(this);
    platform::keep_headings_out_of_tab_order(this);
    platform::set_accessible_name(this, heading);
}

void entry_list::show_rows(std::vector<view::entry_row> rows) { model_->replace(std::move(rows)); }

int entry_list::row_count() const { return static_cast<int>(model_->rows().size()); }

wxString entry_list::row_text(int row) const {
    if (row < 0 || row >= row_count()) return {};
    return shown_text(model_->rows()[static_cast<std::size_t>(row)].text);
}

std::optional<std::size_t> entry_list::entry_at(int row) const {
    // With three rows, 0 to 2 pass; 3 and the -1 that row_of gives for no item yield nothing.
    if (row < 0 || row >= row_count()) return std::nullopt;
    return model_->rows()[static_cast<std::size_t>(row)].entry;
}

int entry_list::row_of(const wxDataViewItem& item) const {
    return item.IsOk() ? static_cast<int>(model_->GetRow(item)) : -1;
}

int entry_list::current_row() const { return row_of(GetCurrentItem()); }

void entry_list::focus_row(int row) {
    if (row < 0 || row >= row_count()) return;
    const wxDataViewItem item = model_->GetItem(static_cast<unsigned>(row));
    Select(item);
    // Selecting a row and moving the cursor are separate steps, and current_row reads the cursor.
    platform::set_keyboard_cursor(this, {row});
    EnsureVisible(item);
}

}  // namespace quillet::ui
