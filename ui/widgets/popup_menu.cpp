#include "ui/widgets/popup_menu.h"

#include "platform/gui/a11y.h"

namespace quillet::ui {

int pick_label(const wxString& name, const std::vector<std::string>& labels, const std::function<int(wxMenu&)>& show) {
    wxMenu menu;
    platform::set_menu_name(menu, name);
    const int first = wxID_HIGHEST + 1;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        wxString shown = wxString::FromUTF8(labels[i]);
        shown.Replace("&", "&&");
        menu.Append(first + static_cast<int>(i), shown);
    }
    const int picked = show(menu);
    if (picked < first || picked >= first + static_cast<int>(labels.size())) return -1;
    return picked - first;
}

}  // namespace quillet::ui
