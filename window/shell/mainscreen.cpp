// The main screen: feed tree, Actions, recent changes, Exit and the status line.
#include "platform/gui/a11y.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace quillet {

using platform::set_accessible_name;

// Builds the controls in reading order, then starts what depends on them: the heartbeat needs the
// tree, the recent list and the status field, so its timer comes after all three.
void Mywin::mainscreen() {
    is_downloading = false;
    panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    // showpanel compares against ppeir to decide which panel keeps the menu bar.
    fpanel = ppeir = panel;
    menub = make_menubar();

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Every control gets a border of 5 on all sides. Flags passed by the caller replace wxEXPAND,
    // so a centred button keeps its own height.
    const auto add = [row](wxWindow* w, int proportion, int flags = wxEXPAND) {
        row->Add(w, proportion, flags | wxALL, 5);
    };
    const auto label = [&](const char* text) { add(new wxStaticText(panel, wxID_ANY, text), 0); };

    label("Feeds.");
    feeds = new feed_tree(panel);
    set_accessible_name(feeds, "Feeds.");
    add(feeds, 0);
    // The first fill selects nothing, and no handler is bound yet.
    fillfeeds();
    feeds->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        // filling_ is set while fillfeeds changes the selection itself; without this test a
        // rebuild would act as if the user had moved.
        if (!filling_) guarded([&] { dingdong(feed_tree::key_of(event.GetItem())); });
    });
    feeds->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED,
                [this](wxDataViewEvent& event) { guarded([&] { activate_feed(event.GetItem()); }); });
    feeds->Bind(wxEVT_KEY_DOWN, &Mywin::feedpress, this);
    feeds->SetFocus();

    actionbutton = new wxButton(panel, wxID_ANY, "Actions.");
    set_accessible_name(actionbutton, "Actions.");
    add(actionbutton, 0, wxALIGN_CENTER_VERTICAL);
    actionbutton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { guarded([&] { actionmenu(event); }); });
    // The same key handler as on the tree, so Delete and the context-menu key also work while the
    // button has the focus.
    actionbutton->Bind(wxEVT_KEY_DOWN, &Mywin::feedpress, this);

    label("Recently updated feeds.");
    recentchanges = new listctrl(panel, wxID_ANY, wxDefaultPosition, wxSize(240, 320));
    recentchanges->InsertColumn(0, "Recently updated feeds.");
    add(recentchanges, 1);
    update_recents();
    recentchanges->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        guarded([&] { activate_recent(recentchanges->ItemToRow(event.GetItem())); });
    });

    auto* exit = new wxButton(panel, wxID_ANY, "Exit!");
    set_accessible_name(exit, "Exit!");
    add(exit, 0, wxALIGN_CENTER_VERTICAL);
    exit->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { guarded([&] { endit(event); }); });

    // Has to follow make_menubar, because it puts menub on the frame along with the accelerator
    // table.
    mkb();

    label("Status.");
    // Read-only yet in the tab order, so a screen reader user can read it at any time.
    t1 = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_READONLY);
    set_accessible_name(t1, "Status.");
    add(t1, 1, wxALIGN_CENTER_VERTICAL);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row, 0);
    panel->SetSizer(box);

    const int timer_id = wxWindow::NewControlId();
    time_timer = std::make_unique<Timer>(this, timer_id);
    // Bound to this one identifier, so events of other timers do not reach the heartbeat.
    Bind(wxEVT_TIMER, &Mywin::is_ready, this, timer_id);
    time_timer->Start(1000);

    showpanel(panel);
    // Started last, when the first tick can already show its progress. The body captures nothing,
    // so the worker holds no pointer to the frame.
    start_worker("Quillet rSS loader", [] { wxe::loadall(); });
}

void Mywin::update_recents() {
    // Copies the list inside with_settings, so the slower work on the control runs outside that
    // call.
    const auto recent = g.with_settings([](settings& s) { return s.recentlist; });
    recentchanges->clear_rows();
    recentchanges->InsertColumn(0, "Recently Updated Feeds.");
    // Walks backwards, so the last entry stored becomes row 0: A, B, C is shown as C, B, A. Each
    // row carries its feed_key, so the order on screen does not matter to a lookup.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
        recentchanges->append_row(wxString::FromUTF8(it->text), it->feed_key);
    recentchanges->focus_row(0);
}

}  // namespace quillet
