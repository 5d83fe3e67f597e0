// The check-interval screen: how often one feed is checked.
#include "core/wxf.h"
#include "platform/gui/a11y.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdlib>

namespace quillet {

using platform::set_accessible_name;

// The position in this table is also the row number in the list: regularity appends the rows in
// this order and saver turns the chosen row back into seconds by index. A sorted or filtered list
// would save the wrong interval. The table is static, so the returned reference stays valid.
const std::vector<std::pair<long long, std::string>>& wxe::check_intervals() {
    static const std::vector<std::pair<long long, std::string>> intervals = {
        {60, "every minute (not recommended)"},
        {120, "every 2 minutes"},
        {300, "every 5 minutes"},
        {600, "every 10 minutes"},
        {900, "every 15 minutes"},
        {1800, "every 30 minutes"},
        {3600, "hourly"},
        {7200, "2 hourly"},
        {43200, "12 hourly"},
        {86400, "every day"},
        {604800, "every week"},
    };
    return intervals;
}

void Mywin::regularity() {
    if (!feeds->GetSelection().IsOk()) return tell("Error.", "Select a feed first.");
    const auto key = selected_feed();
    const auto record = key ? g.feeds.get(*key) : std::nullopt;
    if (!record) return;
    const char* question = "How often should I check for updates on this feed?";

    // The checks above come before anything is hidden, so an early return leaves the main screen
    // as it was.
    panel->Hide();
    panel2 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    fpanel = panel2;
    auto* label = new wxStaticText(panel2, wxID_ANY, question);
    times = new listctrl(panel2, wxID_ANY, wxDefaultPosition, wxSize(260, 300));
    times->InsertColumn(0, question);
    const auto& intervals = wxe::check_intervals();
    for (const auto& [seconds, text] : intervals) times->append_row(text);
    times->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) {
        wxCommandEvent event;
        guarded([&] { saver(event); });
    });
    auto* save = add_button(panel2, "Save.", &Mywin::saver);
    // An interval of an older version that is not in the table starts on the nearest row,
    // since the list's cursor always lands on some row.
    std::size_t nearest = 0;
    // The comparison is strict, so a tie keeps the earlier, shorter interval: 90 seconds is 30
    // away from both 60 and 120 and starts on the row for every minute.
    for (std::size_t i = 0; i < intervals.size(); ++i)
        if (std::llabs(intervals[i].first - record->checklimit) < std::llabs(intervals[nearest].first - record->checklimit))
            nearest = i;
    times->focus_row(static_cast<int>(nearest));
    // saver writes to the feed kept here and does not ask the tree for its selection again.
    num = *key;
    auto* cancel = add_button(panel2, "Cancel.", &Mywin::endsettings);

    screen_row row(panel2);
    row.add(label, 0);
    row.add(times);
    row.add(save);
    row.add(cancel);
    showpanel(panel2);
    times->SetFocus();
    set_screen_keys({{wxACCEL_ALT, 'S', call(&Mywin::saver)},
                     {wxACCEL_NORMAL, WXK_ESCAPE, call(&Mywin::endsettings)}});
}

// Saved at once, so the interval survives a restart before the feed's next check.
void Mywin::saver(wxCommandEvent& event) {
    // endsettings sets `times` to null, so a save that arrives after the screen has closed stops
    // here.
    if (!times) return;
    const int row = times->ItemToRow(times->GetCurrentItem());
    const auto& intervals = wxe::check_intervals();
    // With no current row the index is negative; nothing is saved and the screen stays open.
    if (row < 0 || static_cast<std::size_t>(row) >= intervals.size()) return;
    const long long seconds = intervals[static_cast<std::size_t>(row)].first;
    // The feed is written out only when update returns true, but the screen closes either way.
    if (g.feeds.update(num, [&](feed_record& r) { r.checklimit = seconds; })) wxf::savefeed(num);
    endsettings(event);
}

}  // namespace quillet
