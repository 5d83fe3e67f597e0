// A one-column list on a native GTK list, named after its column heading. Each row
// keeps the key of what it stands for (a feed's address, say), so commands never
// look a row's text up again.
#pragma once

#include <wx/dataview.h>

#include <optional>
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
    struct shown_row {
        wxString text;
        std::string key;
    };
    // Shows these rows. When they are the rows shown now with some added at the top and
    // some gone from the end, as a list of the newest things becomes, only those change.
    void show_rows(const std::vector<shown_row>& rows);
    int row_count() const { return GetItemCount(); }
    wxString row_text(int row) const;
    // Changes one row's text where it stands. A screen reader reads the new text at once,
    // and speaks it when the row is under the cursor of the focused list.
    void set_row_text(int row, const wxString& text);
    // The key given with the row; empty for a row out of range.
    std::string key_at(int row) const;
    // The row under the list's cursor, -1 when there is none.
    int current_row() const;
    // Selects the row and puts the list's cursor on it.
    void focus_row(int row);

private:
    void change_rows_to(const std::vector<shown_row>& rows);
    void insert_row(int at, const wxString& text, const std::string& key);
    void delete_row(int row);
    void replace_focused_row(int row, const wxString& text);
    // Holds back the selection events of a row being replaced.
    bool TryBefore(wxEvent& event) override;
    // How many of `rows` are new at the top, the rest being the first rows shown now;
    // nothing when they are not.
    std::optional<std::size_t> added_at_top(const std::vector<shown_row>& rows) const;

    std::vector<std::string> keys_;
    bool replacing_ = false;
};

}  // namespace quillet::ui
