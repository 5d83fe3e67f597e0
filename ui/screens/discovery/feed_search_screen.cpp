/*
 * Searches a feed service for a typed term and lists what it finds as rows the user can act on.
 * search() checks the term, runs the request through run_while_busy and hands the answer to
 * show_results(), which stores it in the app state and rebuilds the list. The stored results
 * outlive the screen, so the constructor can list them again. result_of_row_ links each row to its
 * stored result; the two must change together, because act_on_current_row() goes from the list's
 * cursor through that map to the result.
 */
#include "ui/screens/discovery/feed_search_screen.h"

#include "core/discovery/feed_search.h"
#include "core/discovery/search_term.h"
#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui/screens/discovery/result_actions.h"
#include "ui/screens/feeds/feed_info_screen.h"
#include "ui/widgets/context_menu_key.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

#include <optional>

namespace quillet::ui {

using discovery::feed_search_result;

namespace {
const char* kEntryLabel = "Enter something to search for.";

// Returns a reference into the app state, so assigning to it or clearing it changes what the next
// feed_search_screen will list.
std::vector<feed_search_result>& stored_results(main_frame& frame) { return frame.state().search_results.feeds; }
}  // namespace

feed_search_screen::feed_search_screen(main_frame& frame) : screen(&frame), frame_(frame) {
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::feed_search));
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Search results."), 0);
    results_ = new keyed_list(p, "Results.", wxSize(360, 300));
    // Lists the results of the last search, if there are any, and builds result_of_row_ so that
    // those rows can act at once.
    fill_rows();
    results_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED,
                   [this](wxDataViewEvent&) { frame_.guarded([this] { open_result_menu(); }); });
    results_->Bind(wxEVT_KEY_DOWN, &feed_search_screen::on_results_key, this);
    row.add(results_);
    row.add(new wxStaticText(p, wxID_ANY, kEntryLabel), 0);
    // Without wxTE_PROCESS_ENTER the control would not send the wxEVT_TEXT_ENTER event bound
    // below, and Enter would not start a search.
    entry_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(240, -1), wxTE_PROCESS_ENTER);
    platform::set_accessible_name(entry_, kEntryLabel);
    entry_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { frame_.guarded([this] { search(); }); });
    row.add(entry_);
    row.add(make_button(p, "Search.", [this] { search(); }));
    row.add(make_button(p, "Back", [this] { back(); }));
}

// focus_on_return_ stays null until act_on_current_row() has run for a valid row; until then the
// entry gets the focus.
wxWindow* feed_search_screen::first_focus() { return focus_on_return_ ? focus_on_return_ : entry_; }

std::vector<screen_key> feed_search_screen::keys() {
    return {{wxACCEL_ALT, 'G', [this] { search(); }},
            {wxACCEL_ALT, 'B', [this] { back(); }},
            {wxACCEL_ALT, 'H', [this] { focus_results(); }}};
}

// The service gets the text as typed, blanks around it included.
void feed_search_screen::search() {
    const std::string typed = entry_->GetValue().utf8_string();
    const std::string term = discovery::search_term(typed);
    // The length rule is applied to the term that search_term() makes, not to the raw text, and a
    // refused term leaves the earlier results untouched.
    if (!discovery::is_long_enough(term)) {
        frame_.tell("Error!", "Searches must be 3 or more characters.");
        entry_->SetFocus();
        return;
    }
    // The work owns copies of the text, the term and the base address, so it reads no control
    // while it runs. It touches no widget itself: messages and rows are left to the function it
    // returns.
    auto search_and_show = [this, typed, term,
                            base = discovery::feed_search_base()](std::stop_token stop) -> busy_screen::then {
        auto found = discovery::search_feeds(base, typed, stop);
        // A stopped search hands back no follow-up, so the user gets neither a failure message nor
        // results for it.
        if (stop.stop_requested()) return nullptr;
        // The lambda is mutable so that the found results can be moved on into show_results()
        // instead of copied.
        return [this, found = std::move(found), term]() mutable {
            if (!found) return frame_.tell("Error!", "Search failed. Please try again later.");
            show_results(std::move(*found), term);
        };
    };
    run_while_busy(frame_, kSearching, std::move(search_and_show));
}

// Nothing found leaves the earlier rows in the list, but no result behind them: they
// no longer act.
void feed_search_screen::show_results(std::vector<feed_search_result> found, const std::string& term) {
    if (found.empty()) {
        // The stored results and the row map are emptied together; an index left in the map would
        // point past the end of the empty store.
        stored_results(frame_).clear();
        result_of_row_.clear();
        frame_.tell("No Results.", wxString::FromUTF8("No results found for " + term + "."));
        entry_->SetFocus();
        return;
    }
    stored_results(frame_) = std::move(found);
    // Freezing holds back repainting while the heading and all the rows are replaced.
    results_->Freeze();
    results_->set_heading(wxString::FromUTF8(std::to_string(stored_results(frame_).size()) + " results for " + term));
    fill_rows();
    results_->Thaw();
    results_->SetFocus();
    results_->focus_row(0);
}

// Rebuilds the rows and result_of_row_ from the stored results. Results without a title get no
// row, so row numbers and result indexes can differ: with titles "A", none, "C" the map becomes
// {0, 2}, and row 1 stands for result 2.
void feed_search_screen::fill_rows() {
    results_->clear_rows();
    result_of_row_.clear();
    const auto& stored = stored_results(frame_);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (!stored[i].title) continue;
        results_->append_row(shown_text(discovery::row_text(*stored[i].title)));
        result_of_row_.push_back(i);
    }
}

void feed_search_screen::focus_results() { results_->SetFocus(); }

void feed_search_screen::back() { frame_.screens().close(*this); }

void feed_search_screen::on_results_key(wxKeyEvent& event) {
    // Skip() passes other keys on to the list, so its own keyboard handling keeps working; so does
    // the menu key when no row is current.
    if (!is_context_menu_key(event) || results_->current_row() < 0) return event.Skip();
    frame_.guarded([this] { open_result_menu(); });
}

void feed_search_screen::open_result_menu() {
    if (results_->current_row() < 0) return;
    const auto picked = frame_.choose<result_action>(
        "Result actions.",
        {{"View Information.", result_action::information}, {"Subscribe.", result_action::subscribe}});
    if (picked) act_on_current_row(*picked);
}

void feed_search_screen::act_on_current_row(result_action action) {
    const int row = results_->current_row();
    // The list can hold rows that the map does not cover, as after a search that found nothing, so
    // the row is checked against the map and not against the list.
    if (row < 0 || static_cast<std::size_t>(row) >= result_of_row_.size()) return;
    // Set before any screen opens, so that first_focus() already answers with the list when the
    // user comes back from it.
    focus_on_return_ = results_;
    const feed_search_result& result = stored_results(frame_).at(result_of_row_[static_cast<std::size_t>(row)]);
    switch (action) {
        case result_action::information:
            frame_.screens().open<feed_info_screen>(frame_, discovery::information_rows(result));
            return;
        case result_action::subscribe:
            // A result that yields no subscription address starts nothing. Otherwise the callback
            // puts the focus back on the list once subscribing is over.
            if (const auto address = discovery::subscription_address(result))
                subscribe_to_result(frame_, *address, [this] { results_->SetFocus(); });
            return;
    }
}

}  // namespace quillet::ui
