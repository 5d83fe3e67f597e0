#include "ui/widgets/popup_menu.h"

#include "platform/gui/a11y.h"

#include <wx/weakref.h>
#include <wx/window.h>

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
    // GTK takes the focus into the menu and gives it back only once its events arrive;
    // a screen opened by the pick must find it where the user was, to return it there.
    const wxWeakRef<wxWindow> had_focus = wxWindow::FindFocus();
    const int picked = show(menu);
    if (had_focus && wxWindow::FindFocus() != had_focus.get()) had_focus->SetFocus();
    if (picked < first || picked >= first + static_cast<int>(labels.size())) return -1;
    return picked - first;
}

}  // namespace quillet::ui
