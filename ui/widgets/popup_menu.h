// A pop-up menu of plain labels: "&" in a label is text, not a mnemonic.
#pragma once

#include <wx/menu.h>

#include <functional>
#include <string>
#include <vector>

namespace quillet::ui {

// Shows the labels through `show` (which answers the identifier of the item picked, or
// wxID_NONE) and answers the position of the label picked, or -1. `name` says what the
// menu is for; a screen reader announces it with the menu.
int pick_label(const wxString& name, const std::vector<std::string>& labels, const std::function<int(wxMenu&)>& show);

}  // namespace quillet::ui
