// Category assignment: puts one feed into a category in use, a built-in one or a new one.
#include "core/wxf.h"
#include "platform/gui/a11y.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <set>

namespace quillet {

using platform::set_accessible_name;

namespace {
const char* kNewRow = "new...";

// The built-in categories and those in use, in byte order, then the row for a new one.
std::vector<std::string> category_rows() {
    // The set sorts the names and drops duplicates: feeds of type news and rss give favorite,
    // news, podcast, rss. A feed with no type adds nothing.
    std::set<std::string> names = {"favorite", "podcast", "rss"};
    g.feeds.for_each([&](const feed_record& r) {
        if (r.type) names.insert(*r.type);
    });
    std::vector<std::string> rows(names.begin(), names.end());
    // Added after the sorting so that it stays last, which newsit relies on; sorted in, it would
    // fall between favorite and podcast.
    rows.push_back(kNewRow);
    return rows;
}

// True for an empty string and for one of spaces only; a tab counts as text.
bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
}  // namespace

// Puts the category screen in place of the main panel and returns without waiting for a choice.
// That comes later through savetype or canceltype, so the feed's key is kept in fml and the rows
// in items until then.
void Mywin::recat(const std::string& feed) {
    items = category_rows();
    panel->Hide();
    temp = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    temp->SetBackgroundColour("white");
    fml = feed;
    fpanel = temp;

    info1 = new listctrl(temp, wxID_ANY, wxDefaultPosition, wxSize(240, 300));
    info1->InsertColumn(0, "Type Selection.");
    // Rows go in in the order of items, so a row number is also an index into items; the handlers
    // count on that.
    for (const auto& name : items) info1->append_row(wxString::FromUTF8(name));
    info1->focus_row(0);
    info1->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        const int row = info1->ItemToRow(event.GetItem());
        if (tman && row >= 0) tman->Enable(items[static_cast<std::size_t>(row)] == kNewRow);
    });
    info1->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) {
        wxCommandEvent event;
        guarded([&] { savetype(event); });
    });
    set_accessible_name(info1, "type Selection.");
    auto* label = new wxStaticText(temp, wxID_ANY, "New Category name.");
    tman = new wxTextCtrl(temp, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
    set_accessible_name(tman, "category Name.");
    // The list starts on its first row, which is not the one for a new name, so the field starts
    // disabled; the selection handler enables it on the last row.
    tman->Disable();
    tman->Bind(wxEVT_TEXT_ENTER, on(&Mywin::savetype));
    auto* save = add_button(temp, "Save.", &Mywin::savetype);
    auto* cancel = add_button(temp, "Cancel.", &Mywin::canceltype);

    screen_row row(temp);
    row.add(info1);
    row.add(label, 0);
    row.add(tman);
    row.add(save);
    row.add(cancel);
    set_screen_keys({{wxACCEL_CTRL, 'N', call(&Mywin::newsit)},
                     {wxACCEL_ALT, 'S', call(&Mywin::savetype)},
                     {wxACCEL_ALT, 'B', call(&Mywin::canceltype)},
                     {wxACCEL_NORMAL, WXK_ESCAPE, call(&Mywin::canceltype)}});
    showpanel(temp);
    info1->SetFocus();
}

// Moves to the last row, the one for a new name, and enables the field itself, since a disabled
// field could not take the focus.
void Mywin::newsit(wxCommandEvent&) {
    if (!temp) return;
    info1->focus_row(static_cast<int>(items.size()) - 1);
    tman->Enable();
    tman->SetFocus();
}

void Mywin::savetype(wxCommandEvent&) {
    if (!temp) return;
    const int row = info1->ItemToRow(info1->GetCurrentItem());
    if (row < 0 || static_cast<std::size_t>(row) >= items.size()) return;
    std::string name = items[static_cast<std::size_t>(row)];
    if (name == kNewRow) {
        name = tman->GetValue().utf8_string();
        if (blank(name)) return tell("Warning.", "When selecting the new option, the new name field is required.");
    }
    // A feed that moved to a new address meanwhile is not stored; Cancel still leaves.
    if (!g.feeds.update(fml, [&](feed_record& r) { r.type = name; })) return;
    wxf::savefeed(fml);
    fillfeeds();
    back_to_main(temp);
}

void Mywin::canceltype(wxCommandEvent&) {
    if (temp) back_to_main(temp);
}

// The screen comes in by reference so that clearing it here clears temp as well; after that
// savetype, canceltype and newsit return at their first test.
void Mywin::back_to_main(wxPanel*& screen) {
    wxe::discard(screen);
    screen = nullptr;
    fpanel = panel;
    showpanel(panel);
    mkb();
    feeds->SetFocus();
}

}  // namespace quillet
