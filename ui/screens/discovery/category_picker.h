// The modal pick list of the directory's categories, titled so that screen readers
// announce what it is for: Enter ticks or unticks a row.
// However it is closed, the categories ticked until then count.
#pragma once

#include "core/discovery/categories.h"

#include <wx/dialog.h>

#include <optional>
#include <string>

namespace quillet::ui {

class keyed_list;

class category_picker : public wxDialog {
public:
    category_picker(wxWindow* parent, std::vector<discovery::directory_category> categories);

    keyed_list& list() { return *list_; }
    void toggle(int row);
    const discovery::category_choice& choice() const { return choice_; }

private:
    discovery::category_choice choice_;
    keyed_list* list_;
};

// The ids of the categories ticked, joined by ","; nothing when none was ticked.
std::optional<std::string> pick_categories(wxWindow* parent, std::vector<discovery::directory_category> categories);

}  // namespace quillet::ui
