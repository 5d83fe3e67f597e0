// Choosing the feeds an export writes: one row a feed, "Checked " or "Unchecked "
// before its title, Enter to change a row, and buttons for all rows and for the rows
// of a category. Every feed starts checked. However the screen is left, the export
// goes on with the feeds checked then.
#pragma once

#include "core/exchange/feed_list_export.h"
#include "ui/screen_stack.h"

#include <functional>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;

class export_pick_screen : public screen {
public:
    using submitted = std::function<void(const std::vector<export_row>&)>;

    // `when_chosen` runs once the screen has closed.
    export_pick_screen(main_frame& frame, std::vector<export_row> rows, submitted when_chosen);

    void go_back() override { submit(); }
    wxWindow* first_focus() override;

    keyed_list& list() { return *list_; }
    // The checked rows: those checked from the start in their order, then the ones
    // checked again, in the order they were.
    std::vector<export_row> chosen() const;
    void toggle(int row);
    void toggle_all();
    // A pop-up menu of the categories; the rows of the one picked change over.
    void toggle_category();
    void submit();

private:
    bool is_checked(std::size_t row) const;
    wxString row_label(std::size_t row) const;
    void fill();

    main_frame& frame_;
    std::vector<export_row> rows_;
    std::vector<std::size_t> checked_;  // rows in the order they were checked
    submitted when_chosen_;
    keyed_list* list_;
};

}  // namespace quillet::ui
