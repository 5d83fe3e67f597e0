/*
 * Lets the user pick a check interval for one feed from a fixed set of choices and stores it in
 * the feed's record. The list is filled in the order of check_interval_choices, so the row under
 * the cursor is also the index of the choice that save looks up. The cursor starts on the choice
 * closest to the present interval.
 */
#include "ui/screens/feeds/interval_screen.h"

#include "core/settings/check_intervals.h"
#include "core/state/app_state.h"
#include "core/store/feed_store.h"
#include "ui/main_frame.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

#include <cstdlib>

namespace quillet::ui {

namespace {
const char* kQuestion = "How often should I check for updates on this feed?";

// An interval of an older version that is not offered starts on the nearest row, since
// the list's cursor always lands on some row.
int nearest_row(long long seconds) {
    // Only a strictly smaller distance moves the result, so a tie stays with the earlier row. If
    // the choices were 3600 and 7200, a stored 5400 would be 1800 away from both and land on 3600.
    const auto& choices = check_interval_choices();
    std::size_t nearest = 0;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (std::llabs(choices[i].seconds - seconds) < std::llabs(choices[nearest].seconds - seconds)) nearest = i;
    return static_cast<int>(nearest);
}
}  // namespace

interval_screen::interval_screen(main_frame& frame, std::string feed_key)
    : screen(&frame), frame_(frame), feed_key_(std::move(feed_key)) {
    wxPanel* p = panel();
    auto* label = new wxStaticText(p, wxID_ANY, kQuestion);
    list_ = new keyed_list(p, kQuestion, wxSize(260, 300));
    for (const auto& choice : check_interval_choices()) list_->append_row(choice.text);
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { frame_.guarded([this] { save(); }); });
    const auto record = frame.state().feeds.get(feed_key_);
    // Done once the rows are in, as it needs a row to go to. A feed without a record starts from
    // 7200 seconds, two hours.
    list_->focus_row(nearest_row(record ? record->check_interval : 7200));

    screen_row row(p);
    row.add(label, 0);
    row.add(list_);
    row.add(make_button(p, "Save.", [this] { save(); }));
    row.add(make_button(p, "Cancel.", [this] { cancel(); }));
}

std::vector<screen_key> interval_screen::keys() {
    return {{wxACCEL_ALT, 'S', [this] { save(); }}};
}

wxWindow* interval_screen::first_focus() { return list_; }

void interval_screen::save() {
    const int row = list_->current_row();
    const auto& choices = check_interval_choices();
    // Without a current row nothing is stored and the screen stays open.
    if (row < 0 || static_cast<std::size_t>(row) >= choices.size()) return;
    const long long seconds = choices[static_cast<std::size_t>(row)].seconds;
    // The feed is saved only if the update found it. If it has gone meanwhile the choice is
    // dropped, and the screen closes all the same.
    if (frame_.state().feeds.update(feed_key_, [&](feed_record& r) { r.check_interval = seconds; }))
        save_feed(frame_.state().store, feed_key_);
    frame_.screens().close(*this);
}

void interval_screen::cancel() { frame_.screens().close(*this); }

}  // namespace quillet::ui
