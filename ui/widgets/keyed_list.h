// A one-column list on a native GTK list, named after its column heading. Each row
// keeps the key of what it stands for (a feed's address, say), so commands never
// look a row's text up again.
#pragma once

#include <wx/dataview.h>

#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list : public wxDataViewListCtrl {
public:
    keyed_list(wxWindow* parent, const wxString& heading, const wxSize& size = wxDefaultSize);

    // Retitles the column and renames the list after it.
    void set_heading(const wxString& heading);
    void append_row(const wxString& text, const std::string& key = {});
    void clear_rows();
    int row_count() const { return GetItemCount(); }
    wxString row_text(int row) const;
    // The key given with the row; empty for a row out of range.
    std::string key_at(int row) const;
    // The row under the list's cursor, -1 when there is none.
    int current_row() const;
    // Selects the row and puts the list's cursor on it.
    void focus_row(int row);

private:
    std::vector<std::string> keys_;
};

}  // namespace quillet::ui
