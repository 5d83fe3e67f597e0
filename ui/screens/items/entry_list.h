// The item view's entry list: one row per entry shown, on a native GTK list named
// after its heading. Each row keeps the position of its entry in the parse. The rows
// live in a list model of their own, so thousands of them are shown in one go.
#pragma once

#include "core/view/entry_rows.h"

#include <wx/dataview.h>

#include <optional>
#include <vector>

namespace quillet::ui {

class entry_list : public wxDataViewCtrl {
public:
    entry_list(wxWindow* parent, const wxString& heading, const wxSize& size);

    // Shows these rows in place of all others.
    void show_rows(std::vector<view::entry_row> rows);
    int row_count() const;
    wxString row_text(int row) const;
    // The entry a row stands for; nothing for a row out of range.
    std::optional<std::size_t> entry_at(int row) const;
    int row_of(const wxDataViewItem& item) const;
    // The row under the list's cursor, -1 when there is none.
    int current_row() const;
    // Selects the row, puts the list's cursor on it and scrolls it into view.
    void focus_row(int row);

private:
    class rows_model;
    wxObjectDataPtr<rows_model> model_;
};

}  // namespace quillet::ui
