#include "platform/gui/a11y.h"

#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <gtk/gtk.h>

namespace quillet::platform {
namespace {

void set_atk_name(GtkWidget* widget, const char* name) {
    if (!widget) return;
    if (AtkObject* acc = gtk_widget_get_accessible(widget)) atk_object_set_name(acc, name);
}

// The widget that takes the focus and that screen readers announce.
GtkWidget* focus_widget(wxWindow* w) {
    if (auto* view = dynamic_cast<wxDataViewCtrl*>(w)) return view->GtkGetTreeView();
    // Multi-line text and list boxes sit inside a scrolled window.
    if (dynamic_cast<wxTextCtrl*>(w) || dynamic_cast<wxListBox*>(w)) return w->GetConnectWidget();
    return w->GetHandle();
}

// A choice's drop-down button, not the combo box itself, receives the focus.
void name_toggle_buttons(GtkWidget* combo, const char* name) {
    gtk_container_forall(
        GTK_CONTAINER(combo),
        [](GtkWidget* child, gpointer data) {
            if (GTK_IS_TOGGLE_BUTTON(child)) set_atk_name(child, static_cast<const char*>(data));
        },
        const_cast<char*>(name));
}

}  // namespace

void set_accessible_name(wxWindow* w, const wxString& name) {
    if (!w) return;
    w->SetName(name);
    const wxScopedCharBuffer utf8 = name.utf8_str();
    set_atk_name(focus_widget(w), utf8.data());
    if (dynamic_cast<wxChoice*>(w) && GTK_IS_CONTAINER(w->GetHandle())) name_toggle_buttons(w->GetHandle(), utf8.data());
}

void set_keyboard_row(wxDataViewCtrl* list, int row) {
    if (!list || row < 0) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(list->GtkGetTreeView()), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

}  // namespace quillet::platform
