// The keys that open a control's context menu: the menu key (by either code GTK may
// give it) and Shift+F10.
#pragma once

#include <wx/event.h>

namespace quillet::ui {

inline bool is_context_menu_key(const wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    return code == WXK_WINDOWS_MENU || code == WXK_MENU || (code == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
}

}  // namespace quillet::ui
