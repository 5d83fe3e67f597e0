// Every screen's controls lie inside the window, at the size the program gives it and at
// 1024 x 768, and every dialog lies on the display with its controls inside it: a row
// wider than the window goes on in further rows, and long labels end in an ellipsis.
// What a sighted user reads stays whole or visibly shortened, and each label stays by the
// control it names. Each screen and dialog of the way-back table is opened by its keys,
// with long texts where it shows one.
#include "screen_walk.h"

#include <wx/dataview.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <typeindex>

using namespace quillet;
using namespace quillet::testing;

namespace {

const std::string kLongTitle(10000, 'w');

std::string shortened(const wxString& text) { return text.Left(40).utf8_string(); }

// A label names the control created after it (GTK makes it that control's label for
// screen readers): it lies on that control's row, at its left, or in a column above it.
bool by_its_control(const wxRect& label, const wxRect& control) {
    const bool same_row = label.GetTop() <= control.GetBottom() && control.GetTop() <= label.GetBottom();
    const bool beside = same_row && label.GetRight() < control.GetLeft();
    const bool above = label.GetBottom() < control.GetTop() && label.GetLeft() == control.GetLeft();
    return beside || above;
}

std::vector<std::string> labels_apart_from_their_controls(const wxWindow& parent) {
    std::vector<std::string> out;
    const wxStaticText* label = nullptr;
    for (const wxWindow* w : parent.GetChildren()) {
        if (!w->IsShown()) continue;
        if (label && !by_its_control(label->GetRect(), w->GetRect()))
            out.push_back(shortened(label->GetLabel()) + " / " + w->GetName().utf8_string());
        label = dynamic_cast<const wxStaticText*>(w);
    }
    return out;
}

// The GTK label that shows a label's, a button's or a check box's text.
GtkLabel* gtk_label_of(const wxWindow& w) {
    GtkWidget* widget = w.GetHandle();
    if (widget && GTK_IS_BUTTON(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    return widget && GTK_IS_LABEL(widget) ? GTK_LABEL(widget) : nullptr;
}

// Texts drawn larger than the room they are given, without ending in an ellipsis: cut
// at the side, or wrapped onto lines below it.
std::vector<std::string> labels_cut_off(const wxWindow& parent) {
    std::vector<std::string> out;
    for (const wxWindow* w : parent.GetChildren()) {
        GtkLabel* label = w->IsShown() ? gtk_label_of(*w) : nullptr;
        if (!label) continue;
        PangoLayout* layout = gtk_label_get_layout(label);
        wxSize text;
        pango_layout_get_pixel_size(layout, &text.x, &text.y);
        const wxSize room(std::min(gtk_widget_get_allocated_width(GTK_WIDGET(label)), w->GetSize().x),
                          std::min(gtk_widget_get_allocated_height(GTK_WIDGET(label)), w->GetSize().y));
        if (!pango_layout_is_ellipsized(layout) && (text.x > room.x || text.y > room.y))
            out.push_back(shortened(gtk_label_get_text(label)) +
                          wxString::Format(": %d x %d in %d x %d", text.x, text.y, room.x, room.y).utf8_string());
    }
    return out;
}

// Lists and trees whose rows reach past the view, or are cut at their column's edge
// instead of ending in an ellipsis.
std::vector<std::string> rows_cut_off(const wxWindow& parent) {
    std::vector<std::string> out;
    for (const wxWindow* w : parent.GetChildren()) {
        const auto* view = dynamic_cast<const wxDataViewCtrl*>(w);
        if (!view || !w->IsShown()) continue;
        GtkWidget* tree = const_cast<wxDataViewCtrl*>(view)->GtkGetTreeView();
        int columns_width = 0;
        bool cut = false;
        for (guint c = 0; c < gtk_tree_view_get_n_columns(GTK_TREE_VIEW(tree)); ++c) {
            GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(tree), static_cast<int>(c));
            columns_width += gtk_tree_view_column_get_width(column);
            GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
            for (GList* cell = cells; cell; cell = cell->next) {
                if (!GTK_IS_CELL_RENDERER_TEXT(cell->data)) continue;
                PangoEllipsizeMode mode = PANGO_ELLIPSIZE_NONE;
                g_object_get(cell->data, "ellipsize", &mode, nullptr);
                if (mode == PANGO_ELLIPSIZE_NONE) cut = true;
            }
            g_list_free(cells);
        }
        const int view_width = gtk_widget_get_allocated_width(tree);
        if (cut || columns_width > view_width)
            out.push_back(w->GetName().utf8_string() +
                          wxString::Format(": %s, %d wide in %d", cut ? "cut" : "ellipsized", columns_width, view_width)
                              .utf8_string());
    }
    return out;
}

// Gauges lower than a button, which a sighted user can hardly see.
std::vector<std::string> gauges_too_low(const wxWindow& parent) {
    std::vector<std::string> out;
    const int button_height = wxButton::GetDefaultSize(const_cast<wxWindow*>(&parent)).y;
    for (const wxWindow* w : parent.GetChildren())
        if (dynamic_cast<const wxGauge*>(w) && w->IsShown() && w->GetSize().y < button_height)
            out.push_back(w->GetName().utf8_string() + wxString::Format(": %d high", w->GetSize().y).utf8_string());
    return out;
}

struct look_check {
    const char* what;
    std::vector<std::string> (*found)(const wxWindow&);
};
const look_check kLookChecks[] = {
    {"labels apart from the control they name", labels_apart_from_their_controls},
    {"texts cut off without an ellipsis", labels_cut_off},
    {"list rows cut off without an ellipsis", rows_cut_off},
    {"gauges too low to see", gauges_too_low},
};

void expect_looks_right(const wxWindow& parent, const std::string& where) {
    for (const look_check& check : kLookChecks)
        EXPECT_EQ(check.found(parent), std::vector<std::string>{}) << check.what << ", " << where;
}

class Layout : public ScreenWalk {
protected:
    // The feed's name, title and description, an episode's title (and so its file's
    // name), a built item's title and an update's notes.
    void make_texts_long() {
        state.feeds.update(key, [](feed_record& r) {
            r.display_name = kLongTitle;
            parsed_feed f = *r.feed.whole();
            f.feed = ordered_json{{"title", kLongTitle}, {"description", kLongTitle}};
            r.feed = std::make_shared<const parsed_feed>(f);
        });
        main().redraw_tree();
        stalled_title = kLongTitle;
        item_title = kLongTitle;
        update_notes.clear();
        for (int line = 0; line < 200; ++line) update_notes += kLongTitle.substr(0, 300) + "\n";
    }
};

TEST_F(Layout, NoControlOfAnyScreenLiesBeyondTheWindow) {
    make_texts_long();
    struct step {
        std::string_view name;
        std::optional<std::type_index> dialog;
    };
    std::vector<step> steps;
    for (const auto& way : ui::way_backs()) steps.push_back({way.name, way.screen_type});
    auto open_by_keys = openers();
    // The busy screen once more, saying which episode it connects to.
    steps.push_back({"connecting to a stream", std::nullopt});
    open_by_keys["connecting to a stream"] = [this] {
        server.stall("/stalled-stream.mp3");
        const ui::episode stalled = entry_for("/stalled-stream.mp3", kLongTitle);
        return from_episode_menu(static_cast<int>(stalled.entry_index), "Stream ");
    };
    // The player once more, with an episode's chapters before its controls.
    steps.push_back({"player with chapters", std::nullopt});
    open_by_keys["player with chapters"] = [this] {
        downloaded(1, chaptered());
        wxWindow* came_from = from_episode_menu(1, "Play.");
        pump_until([&] { return top<ui::player_screen>() != nullptr; }, 15000);
        return came_from;
    };

    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.name));
        const opener* open = afresh(open_by_keys, s.name);
        if (!open) continue;
        bool was_dialog = false;
        if (s.dialog)
            inside_dialog(*s.dialog, [&](wxDialog& dialog) {
                was_dialog = true;
                EXPECT_EQ(dialog_beyond_display(dialog), std::vector<std::string>{});
                expect_looks_right(dialog, "in the dialog");
            });
        (*open)();
        pump_for(150);
        if (was_dialog) {
            stop_what_runs();
            continue;
        }
        ASSERT_TRUE(s.name == "main screen" || !main_is_on_top()) << "it did not open";
        ASSERT_TRUE(s.name != "player with chapters" || top<ui::player_screen>()->chapter_list()) << "no chapters";
        const wxString opened_size = wxString::Format("as opened, %d x %d", frame->GetSize().x, frame->GetSize().y);
        EXPECT_EQ(controls_beyond_window(), std::vector<std::string>{}) << opened_size;
        expect_looks_right(*frame->screens().top()->panel(), opened_size.utf8_string());
        frame->SetSize(1024, 768);
        pump_for(150);
        EXPECT_EQ(controls_beyond_window(), std::vector<std::string>{}) << "at 1024 x 768";
        expect_looks_right(*frame->screens().top()->panel(), "at 1024 x 768");
        stop_what_runs();
    }
    frame->screens().close_to_bottom();
}

}  // namespace
