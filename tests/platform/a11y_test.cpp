#include "platform/gui/a11y.h"

#include "wx_app.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

#include <memory>
#include <unistd.h>

using quillet::platform::set_accessible_name;
using quillet::testing::unnamed_focusable_controls;

class AccessibleNames : public quillet::testing::WxTest {};

TEST_F(AccessibleNames, ScreenReaderSeesEveryKindOfControlNamed) {
    const std::string title = "Accessible names " + std::to_string(getpid());
    auto destroy = [](wxFrame* f) { f->Destroy(); };
    std::unique_ptr<wxFrame, decltype(destroy)> frame(new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title)),
                                                      destroy);
    auto* panel = new wxPanel(frame.get());
    auto* list = new wxDataViewListCtrl(panel, wxID_ANY);
    list->AppendTextColumn("Feed");
    wxVector<wxVariant> row;
    row.push_back(wxVariant("first"));
    list->AppendItem(row);
    wxArrayString choices;
    choices.Add("one");
    choices.Add("two");
    // None of these has a visible label a screen reader could fall back on.
    const std::vector<std::pair<wxWindow*, const char*>> controls = {
        {new wxButton(panel, wxID_ANY, ""), "Go"},
        {new wxTextCtrl(panel, wxID_ANY), "Address"},
        {new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE), "Description"},
        {list, "Feeds"},
        {new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices), "Entries"},
        {new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices), "Interval"},
        {new wxCheckBox(panel, wxID_ANY, ""), "Enabled"},
        {new wxSlider(panel, wxID_ANY, 5, 0, 10), "Volume"},
        {new wxSpinCtrl(panel, wxID_ANY), "Count"},
    };
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [w, name] : controls) sizer->Add(w, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(sizer);
    frame->SetSize(1000, 300);
    frame->Show();
    quillet::testing::pump_for(200);

    const auto before = unnamed_focusable_controls(title);
    EXPECT_EQ(before.size(), controls.size()) << "the walk sees each unnamed control once: "
                                              << ::testing::PrintToString(before);

    for (const auto& [w, name] : controls) set_accessible_name(w, wxString::FromUTF8(name));
    for (const auto& [w, name] : controls) EXPECT_EQ(w->GetName(), name);
    const auto after = unnamed_focusable_controls(title);
    EXPECT_TRUE(after.empty()) << ::testing::PrintToString(after);
}

TEST_F(AccessibleNames, MessageBoxesAreAnnouncedByTheirCaption) {
    quillet::platform::name_message_boxes_by_caption();
    for (const char* caption : {"Error.", "Warning!", "Success!"}) {
        GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", "text");
        gtk_window_set_title(GTK_WINDOW(box), caption);
        gtk_widget_show(box);
        EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(box)), caption);
        gtk_widget_destroy(box);
    }
}
