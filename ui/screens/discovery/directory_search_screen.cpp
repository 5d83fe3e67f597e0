/*
 * Searches the podcast directory by term, trend, chance or category, and offers actions on the
 * rows found. The queries go through ask, which runs the request on a worker under the busy screen
 * and lets show_results store and list the answer on the window thread. The results live in the
 * application state, not in the screen, and a row stands for the stored result at the same index.
 * Actions on a row go through with_address, which may first have to look up the podcast's whole
 * record, so they can finish after the call has returned.
 */
#include "ui/screens/discovery/directory_search_screen.h"

#include "core/discovery/categories.h"
#include "core/discovery/search_term.h"
#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui/screens/discovery/category_picker.h"
#include "ui/screens/discovery/result_actions.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/widgets/context_menu_key.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

namespace quillet::ui {

using discovery::directory_result;

namespace {
const char* kEntryLabel = "Enter something to search for.";

// Since the results outlive the screen, opening it again lists those of the last search.
std::vector<directory_result>& stored_results(main_frame& frame) { return frame.state().search_results.directory; }
}  // namespace

directory_search_screen::directory_search_screen(main_frame& frame) : screen(&frame), frame_(frame) {
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::directory_search));
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Search results."), 0);
    results_ = new keyed_list(p, "Results.", wxSize(360, 300));
    for (const auto& result : stored_results(frame))
        results_->append_row(shown_text(discovery::row_text(result.title)));
    results_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED,
                   [this](wxDataViewEvent&) { frame_.guarded([this] { open_result_menu(); }); });
    results_->Bind(wxEVT_KEY_DOWN, &directory_search_screen::on_results_key, this);
    row.add(results_);
    row.add(new wxStaticText(p, wxID_ANY, kEntryLabel), 0);
    // Without wxTE_PROCESS_ENTER the control would not send the wxEVT_TEXT_ENTER event bound
    // below.
    entry_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(240, -1), wxTE_PROCESS_ENTER);
    platform::set_accessible_name(entry_, kEntryLabel);
    entry_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { frame_.guarded([this] { search_by_term(); }); });
    row.add(entry_);
    row.add(make_button(p, "Search.", [this] { search_by_term(); }));
    row.add(make_button(p, "Trending.", [this] { search_trending(); }));
    row.add(make_button(p, "Random.", [this] { search_random(); }));
    row.add(make_button(p, "Categories.", [this] { search_categories(); }));
    row.add(make_button(p, "Back", [this] { back(); }));
}

// A new screen starts in the entry field. Once a row has been acted on, the results list takes
// that place, so the user comes back to the row.
wxWindow* directory_search_screen::first_focus() { return focus_on_return_ ? focus_on_return_ : entry_; }

std::vector<screen_key> directory_search_screen::keys() {
    std::vector<screen_key> out{{wxACCEL_ALT, 'G', [this] { search_by_term(); }},
                                {wxACCEL_ALT, 'B', [this] { back(); }}};
    out.push_back({wxACCEL_ALT, 'H', [this] { focus_results(); }});
    return out;
}

// An empty result means the user has already been told about the key, so callers just return. The
// credentials are read from the settings on each call, so a key set meanwhile counts for the next
// query.
std::optional<discovery::directory_session> directory_search_screen::session() {
    auto credentials = discovery::directory_credentials_of(frame_.state().settings.copy());
    if (!credentials) {
        frame_.tell("Podcast index key needed.",
                    "Searching the podcast index needs your own API key and secret, which the podcast index gives "
                    "for free at https://api.podcastindex.org. Set them as the read-me's section \"The podcast "
                    "index key\" describes.");
        return std::nullopt;
    }
    return discovery::directory_session{discovery::directory_base(), std::move(*credentials),
                                        frame_.state().run.version};
}

void directory_search_screen::search_by_term() {
    const std::string term = discovery::search_term(entry_->GetValue().utf8_string());
    if (!discovery::is_long_enough(term)) {
        frame_.tell("Error!", "Searches must be 3 or more characters.");
        entry_->SetFocus();
        return;
    }
    ask(discovery::term_query(term));
}

void directory_search_screen::search_trending() { ask(discovery::trending_query()); }

void directory_search_screen::search_random() { ask(discovery::random_query()); }

void directory_search_screen::search_categories() {
    // The session is thrown away here; ask makes its own. Checking early spares the user from
    // ticking categories before learning that a key is needed.
    if (!session()) return;
    auto categories = discovery::load_categories();
    if (!categories)
        return frame_.tell("Error!", wxString::FromUTF8("The list of podcast categories (" +
                                                        std::string(discovery::kCategoryFileName) +
                                                        ") is missing or damaged."));
    // With nothing ticked there are no ids, and no query is sent.
    if (const auto ids = pick_categories(&frame_, std::move(*categories))) ask(discovery::category_query(*ids));
}

// A failed query changes nothing and says nothing: the earlier results stay as they were.
void directory_search_screen::ask(const discovery::directory_query& query) {
    auto current = session();
    if (!current) return;
    // The worker gets its own copies of the query and the session and does not touch the window.
    // `this` is used only in the returned function, which the busy screen drops when this screen
    // is no longer open.
    auto ask_and_show = [this, query, current = std::move(*current)](std::stop_token stop) -> busy_screen::then {
        auto found = discovery::ask_directory(current, query, stop);
        // An empty function tells the busy screen that there is nothing to do after it closes.
        if (!found) return nullptr;
        return [this, found = std::move(*found), word = query.word]() mutable { show_results(std::move(found), word); };
    };
    run_while_busy(frame_, kSearching, std::move(ask_and_show));
}

// Nothing found leaves the earlier rows in the list, but no result behind them.
void directory_search_screen::show_results(std::vector<directory_result> found, const std::string& word) {
    if (found.empty()) {
        stored_results(frame_).clear();
        frame_.tell("No Results.", wxString::FromUTF8("No results found for " + word + "."));
        entry_->SetFocus();
        return;
    }
    stored_results(frame_) = std::move(found);
    const auto& shown = stored_results(frame_);
    // Freezing holds back repainting while the rows are replaced. For 12 results and the word
    // "jazz" the heading reads "12 results for jazz".
    results_->Freeze();
    results_->clear_rows();
    results_->set_heading(wxString::FromUTF8(std::to_string(shown.size()) + " results for " + word));
    for (const auto& result : shown) results_->append_row(shown_text(discovery::result_row(result)));
    results_->Thaw();
    results_->SetFocus();
    results_->focus_row(0);
}

void directory_search_screen::focus_results() { results_->SetFocus(); }

void directory_search_screen::back() { frame_.screens().close(*this); }

void directory_search_screen::on_results_key(wxKeyEvent& event) {
    // Other keys are skipped on to the list, which needs them for moving its cursor. The menu key
    // on a list without a current row is passed on as well.
    if (!is_context_menu_key(event) || results_->current_row() < 0) return event.Skip();
    frame_.guarded([this] { open_result_menu(); });
}

void directory_search_screen::open_result_menu() {
    if (results_->current_row() < 0) return;
    const auto picked = frame_.choose<result_action>("Result actions.", {{"View Information.", result_action::information},
                                                      {"View description.", result_action::description},
                                                      {"Subscribe.", result_action::subscribe}});
    // Closing the menu without a choice leaves the optional empty, and nothing happens.
    if (picked) act_on_current_row(*picked);
}

void directory_search_screen::act_on_current_row(result_action action) {
    const int row = results_->current_row();
    if (row < 0) return;
    focus_on_return_ = results_;
    // The index is fixed now, because the action may run after a look-up, when the cursor could be
    // elsewhere.
    const auto index = static_cast<std::size_t>(row);
    with_address(index, [this, action, index](const directory_result* full) {
        switch (action) {
            // A description can still be shown without the whole record, from the stored summary.
            // The other two actions need an address and end quietly when there is no record.
            case result_action::description: return show_description(index, full);
            case result_action::information:
                if (!full) return;
                return show_result_information(frame_, *full->url);
            case result_action::subscribe:
                if (!full) return;
                return subscribe_to_result(frame_, *full->url, [this] { results_->SetFocus(); });
        }
    });
}

// A record of a random episode knows only its podcast's number: the directory's whole
// record of that podcast takes its place, and later actions on the row find the
// address at once. The row keeps its text.
void directory_search_screen::with_address(std::size_t index, std::function<void(const directory_result*)> then) {
    auto& results = stored_results(frame_);
    // The callback gets null when there is no stored result or no id to look up, and the record at
    // once when its address is known. If the session is missing it is not called, as the user has
    // already had a message. After a search that found nothing, old row 2 meets an empty store: 2
    // >= 0, so null is passed.
    if (index >= results.size()) return then(nullptr);
    if (results[index].url) return then(&results[index]);
    const auto id = results[index].id;
    if (!id) return then(nullptr);
    auto current = session();
    if (!current) return;
    auto look_up = [this, index, id = *id, current = std::move(*current),
                    then](std::stop_token stop) -> busy_screen::then {
        auto found = discovery::look_up_podcast(current, id, stop);
        // A failed look-up still returns a function, unlike in ask, so that the callback runs with
        // null and a description can fall back on the summary.
        return [this, index, found = std::move(found), then] {
            auto& now_stored = stored_results(frame_);
            // The store is fetched and the index checked again, because the results may have
            // changed while the worker waited. A reference kept from before could point to a
            // record that is gone.
            if (!found || index >= now_stored.size()) return then(nullptr);
            now_stored[index] = *found;
            then(&now_stored[index]);
        };
    };
    run_while_busy(frame_, kLoading, std::move(look_up));
}

// The description, else the summary; the whole record's when it could be had.
void directory_search_screen::show_description(std::size_t index, const directory_result* full) {
    const auto& results = stored_results(frame_);
    std::optional<std::string> text = full ? full->description : std::nullopt;
    // After a successful look-up the stored entry is the whole record, so the summary comes from
    // there. After a failed one it is the summary that came with the search.
    if (!text && index < results.size()) text = results[index].summary;
    if (!text) return frame_.tell("Warning.", "Unable to retrieve feed description.");
    frame_.screens().open<description_screen>(frame_, *text, description_kind::directory_result);
}

}  // namespace quillet::ui
