/*
 * Works on the GTK widgets and ATK objects beneath wx controls, to set what a screen reader hears
 * and what wx gives no access to. Names, descriptions and caret signals first go through one
 * lookup that picks the widget taking the focus, then to that widget's accessible object. Rows are
 * addressed by GTK tree paths built for a single call and freed after it. The functions given a
 * pointer to a window or menu item do nothing when it is null. Nothing is kept between calls
 * except a process-wide signal hook, installed once. The functions that walk a view's columns
 * reach only those already added.
 */
#include "platform/gui/a11y.h"

#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/menuitem.h>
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
    // A data view's own handle is not the tree view inside it, so this case must come before the
    // fallback to GetHandle.
    if (auto* view = dynamic_cast<wxDataViewCtrl*>(w)) return view->GtkGetTreeView();
    // Multi-line text and list boxes sit inside a scrolled window.
    if (dynamic_cast<wxTextCtrl*>(w) || dynamic_cast<wxListBox*>(w)) return w->GetConnectWidget();
    return w->GetHandle();
}

// A choice's drop-down button, not the combo box itself, receives the focus.
void name_toggle_buttons(GtkWidget* combo, const char* name) {
    // forall also visits a container's internal children, which foreach would skip; a combo box's
    // button is one of them. The callback runs before this call returns, so the borrowed name need
    // only live that long.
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
    // A named buffer, because the same UTF-8 pointer is used by both calls below.
    const wxScopedCharBuffer utf8 = name.utf8_str();
    set_atk_name(focus_widget(w), utf8.data());
    if (dynamic_cast<wxChoice*>(w) && GTK_IS_CONTAINER(w->GetHandle())) name_toggle_buttons(w->GetHandle(), utf8.data());
}

void set_accessible_description(wxWindow* w, const wxString& description) {
    GtkWidget* widget = w ? focus_widget(w) : nullptr;
    if (AtkObject* acc = widget ? gtk_widget_get_accessible(widget) : nullptr)
        atk_object_set_description(acc, description.utf8_str().data());
}

void repeat_caret(wxWindow* w) {
    GtkWidget* widget = w ? focus_widget(w) : nullptr;
    AtkObject* acc = widget ? gtk_widget_get_accessible(widget) : nullptr;
    if (!acc || !ATK_IS_TEXT(acc)) return;
    // Emits the signal with the offset the caret already has, so listeners hear of a move while
    // the text and caret stay as they are.
    g_signal_emit_by_name(acc, "text-caret-moved", atk_text_get_caret_offset(ATK_TEXT(acc)));
}

namespace {
// GTK's list gives each shown cell an object of its own: that of the cursor's row is the
// one a screen reader takes for the focus. A reference; null without a cursor.
AtkObject* cursor_cell(wxDataViewCtrl* list) {
    GtkWidget* tree = list ? list->GtkGetTreeView() : nullptr;
    AtkObject* table = tree ? gtk_widget_get_accessible(tree) : nullptr;
    if (!table || !ATK_IS_TABLE(table)) return nullptr;
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(tree), &cursor, nullptr);
    if (!cursor) return nullptr;
    // Only top-level rows are looked up, their single index serving as the table row: path {4}
    // gives row 4, column 0. A cursor on a nested row gives null. The lookup returns a new
    // reference, which the caller must release.
    AtkObject* cell = gtk_tree_path_get_depth(cursor) == 1
                          ? atk_table_ref_at(ATK_TABLE(table), gtk_tree_path_get_indices(cursor)[0], 0)
                          : nullptr;
    // The cursor path is a copy owned here, and its indices point into it, so it is freed only
    // after the lookup.
    gtk_tree_path_free(cursor);
    return cell;
}
}  // namespace

void say_at_cursor_row(wxDataViewCtrl* list, const wxString& message) {
    AtkObject* cell = cursor_cell(list);
    if (!cell) return;
    // ATK announces no first description; the empty one after the message keeps it from
    // being read again with the row.
    atk_object_set_description(cell, "");
    // Starting from an empty description makes this a change even when the same message is said
    // twice in a row.
    atk_object_set_description(cell, message.utf8_str().data());
    atk_object_set_description(cell, "");
    g_object_unref(cell);
}

void set_menu_name(wxMenu& menu, const wxString& name) { set_atk_name(menu.m_menu, name.utf8_str()); }

void name_message_boxes_by_caption() {
    // The static's initialiser runs on the first call only, so later calls add no second hook. The
    // signal is found only once GTK's widget class has been loaded.
    static const bool installed = [] {
        const guint map_signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
        g_signal_add_emission_hook(
            map_signal, 0,
            [](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
                // The hook sees the map signal of every widget in the process, with the emitting
                // widget as the first parameter. Other widgets, and message dialogs without a
                // title, keep their names.
                auto* widget = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
                if (GTK_IS_MESSAGE_DIALOG(widget))
                    if (const char* title = gtk_window_get_title(GTK_WINDOW(widget)); title && *title)
                        set_atk_name(widget, title);
                return TRUE;  // stay installed
            },
            nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

namespace {
// Null when the item has no GTK widget or its child is not an accelerator label; both callers then
// leave the menu alone.
GtkAccelLabel* accel_label_of(wxMenuItem* item) {
    GtkWidget* widget = item ? item->GetMenuItem() : nullptr;
    GtkWidget* child = widget && GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
    return child && GTK_IS_ACCEL_LABEL(child) ? GTK_ACCEL_LABEL(child) : nullptr;
}

// Turns a wx key code into a GDK key value. Function keys keep their distance from F1, so WXK_F5
// becomes GDK_KEY_F5. Capitals become small letters, 'N' (78) giving 'n' (110), since Shift is
// carried by the modifiers. Other codes are taken as Unicode characters.
guint keyval_of(int key) {
    if (key >= WXK_F1 && key <= WXK_F24) return GDK_KEY_F1 + static_cast<guint>(key - WXK_F1);
    if (key >= 'A' && key <= 'Z') return gdk_unicode_to_keyval(static_cast<guint32>(key - 'A' + 'a'));
    return gdk_unicode_to_keyval(static_cast<guint32>(key));
}
}  // namespace

void show_key_beside(wxMenuItem* item, int flags, int key) {
    GtkAccelLabel* label = accel_label_of(item);
    if (!label) return;
    guint mods = 0;
    if (flags & wxACCEL_CTRL) mods |= GDK_CONTROL_MASK;
    if (flags & wxACCEL_ALT) mods |= GDK_MOD1_MASK;
    if (flags & wxACCEL_SHIFT) mods |= GDK_SHIFT_MASK;
    gtk_accel_label_set_accel(label, keyval_of(key), static_cast<GdkModifierType>(mods));
}

std::string key_shown_beside(wxMenuItem* item) {
    GtkAccelLabel* label = accel_label_of(item);
    if (!label) return {};
    guint key = 0;
    GdkModifierType mods{};
    // Reads back only what was set on the label itself; the key stays 0 when nothing was.
    gtk_accel_label_get_accel(label, &key, &mods);
    if (key == 0) return {};
    gchar* name = gtk_accelerator_get_label(key, mods);
    std::string out = name ? name : "";
    g_free(name);
    return out;
}

namespace {
// Each index picks a child one level further down: {2, 0} is the first child of the third
// top-level row. GTK copies the indices, so the cast modifies nothing. The path must not be empty,
// which the callers check, and they free the result.
GtkTreePath* tree_path_of(const std::vector<int>& path) {
    return gtk_tree_path_new_from_indicesv(const_cast<int*>(path.data()), path.size());
}
}  // namespace

void set_keyboard_cursor(wxDataViewCtrl* view, const std::vector<int>& path) {
    if (!view || path.empty()) return;
    GtkTreePath* gtk_path = tree_path_of(path);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view->GtkGetTreeView()), gtk_path, nullptr, FALSE);
    gtk_tree_path_free(gtk_path);
}

void keep_headings_out_of_tab_order(wxDataViewCtrl* view) {
    if (!view) return;
    // wx makes every heading clickable at its first idle time, and GTK then lets Tab stop
    // on it; a heading that cannot be clicked takes no focus.
    const auto unclickable = +[](GObject* column, GParamSpec*, gpointer) {
        // Setting the property to FALSE notifies again and re-enters this handler; the check ends
        // that second round.
        if (gtk_tree_view_column_get_clickable(GTK_TREE_VIEW_COLUMN(column)))
            gtk_tree_view_column_set_clickable(GTK_TREE_VIEW_COLUMN(column), FALSE);
    };
    GtkTreeView* tree = GTK_TREE_VIEW(view->GtkGetTreeView());
    for (guint i = 0; i < gtk_tree_view_get_n_columns(tree); ++i)
        g_signal_connect(gtk_tree_view_get_column(tree, static_cast<int>(i)), "notify::clickable", G_CALLBACK(unclickable),
                         nullptr);
}

void tell_row_changed(wxDataViewCtrl* view, const std::vector<int>& path) {
    if (!view || path.empty()) return;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view->GtkGetTreeView()));
    if (!model) return;
    GtkTreePath* gtk_path = tree_path_of(path);
    GtkTreeIter iter;
    // The signal needs an iterator as well as the path; a path that leads to no row sends nothing.
    if (gtk_tree_model_get_iter(model, &iter, gtk_path)) gtk_tree_model_row_changed(model, gtk_path, &iter);
    gtk_tree_path_free(gtk_path);
}

void end_in_ellipsis(wxWindow* w) {
    GtkWidget* widget = w ? w->GetHandle() : nullptr;
    // A button holds its label as a child. One whose child is something else, or that has none, is
    // left unchanged.
    if (widget && GTK_IS_BUTTON(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    if (widget && GTK_IS_LABEL(widget)) gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
}

void fit_rows_to_width(wxDataViewCtrl* view) {
    if (!view) return;
    GtkTreeView* tree = GTK_TREE_VIEW(view->GtkGetTreeView());
    for (guint i = 0; i < gtk_tree_view_get_n_columns(tree); ++i) {
        GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, static_cast<int>(i));
        // A fixed column as narrow as can be, that expands: GTK gives it the view's width.
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(column, 1);
        // Expanding columns split the spare width evenly: three columns of 1 pixel in a 300-pixel
        // view share the other 297 and end up 100 wide each.
        gtk_tree_view_column_set_expand(column, TRUE);
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        for (GList* cell = cells; cell; cell = cell->next)
            if (GTK_IS_CELL_RENDERER_TEXT(cell->data)) g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        // Frees the list alone; the renderers still belong to the column.
        g_list_free(cells);
    }
}

void make_focusable(wxWindow* w) {
    if (w && w->GetHandle()) gtk_widget_set_can_focus(w->GetHandle(), TRUE);
}

void set_bar_height(wxWindow* gauge, int height) {
    GtkWidget* widget = gauge ? gauge->GetHandle() : nullptr;
    if (!widget || !GTK_IS_PROGRESS_BAR(widget)) return;
    // The bar's parts take their height from the theme, whatever the widget is given.
    const std::string css = "progressbar trough, progressbar progress { min-height: " + std::to_string(height) + "px; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    // Added to this widget's own style context, so other progress bars keep the theme's height.
    // The context holds its own reference, which is why the provider can be released below.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    // Drops the size wx has cached, so that the next layout asks the widget again and sees the new
    // height.
    gauge->InvalidateBestSize();
}

}  // namespace quillet::platform
