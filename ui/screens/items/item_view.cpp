/*
 * Opens a feed's cached parse as a screen with a list of entries beside the details of the
 * selected one, and acts on both. open_item_view makes the checks and reads the information table
 * before it builds the screen. Selecting a row runs show_details, which remembers the entry shown;
 * activating a row leads to a menu, a link, a text screen or a change of focus, and choices about
 * an episode end in carry_out. Rows are renumbered by the filter, so entries are passed on by
 * their position in the parse.
 */
#include "ui/screens/items/item_view.h"

#include "core/engine/feed_checker.h"
#include "core/state/app_state.h"
#include "core/store/cached_feeds.h"
#include "core/store/feed_store.h"
#include "core/store/info_table.h"
#include "core/store/store_error.h"
#include "core/view/entry_rows.h"
#include "core/view/episode_links.h"
#include "platform/gui/a11y.h"
#include "platform/gui/desktop.h"
#include "ui/main_frame.h"
#include "ui/screens/feeds/edit_feed_screen.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/items/entry_list.h"
#include "ui/screens/player/episode_actions.h"
#include "ui/widgets/context_menu_key.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/link_menu.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace quillet::ui {

namespace {
// Clears the feed's unseen mark and saves its record when the mark was set.
void mark_seen(main_frame& frame, const std::string& key) {
    app_state& state = frame.state();
    bool was_unseen = false;
    // The old value is noted inside the update. If the callback does not run, was_unseen stays
    // false and nothing is saved.
    state.feeds.update(key, [&](feed_record& r) {
        was_unseen = r.unseen;
        r.unseen = false;
    });
    if (!was_unseen) return;
    try {
        save_feed(state.store, key);
    } catch (const std::exception& e) {
        // A failed save is only reported: the mark stays cleared in memory and the view still
        // opens.
        frame.tell("Error!", wxString::FromUTF8(e.what()));
    }
}
}  // namespace

void open_item_view(main_frame& frame, const std::string& key) {
    app_state& state = frame.state();
    const auto record = state.feeds.get(key);
    if (!record) return frame.tell("Warning.", "This feed has been deleted and can no longer be accessed.");
    const auto feed = cached_feed(state.store, key);
    // This warning does not stop the opening, unlike the ones that return.
    if (record->check_running)
        frame.tell("Warning.", "This feed is currently being checked for updates by Quillet. This copy may not be the most recent.");
    // Tested before the entries are, so that a feed in error leads to its edit screen even when it
    // has no entries, and not to the message about loading.
    if (record->category == "error") return open_edit_feed(frame, key);
    if (!feed || !feed->entries) return frame.tell("Warning.", "This feed is still being loaded or was not accessible.");

    // An unreadable table does not keep the feed from being read. The reason is held back until
    // the view is open and is then told on top of it.
    std::optional<ordered_json> table;
    std::string table_problem;
    try {
        table = read_info_table(feed_folder(state.store, key));
    } catch (const store_error& e) {
        table_problem = e.what();
    }
    // The early returns above come first, so a feed that could not be shown keeps its unseen mark.
    mark_seen(frame, key);
    auto& view = frame.screens().open<item_view>(frame, key, feed, std::move(table));
    if (!table_problem.empty()) view.tell_table_unreadable(table_problem);
}

// The parse must have its entries: show_details and activate_entry use them without a test, and
// open_item_view turns away a feed that has none.
item_view::item_view(main_frame& frame, std::string key, std::shared_ptr<const parsed_feed> feed,
                     std::optional<ordered_json> info_table)
    : screen(&frame), frame_(frame), key_(std::move(key)), feed_(std::move(feed)), info_table_(std::move(info_table)) {
    wxPanel* p = panel();
    screen_row row(p);
    const wxString title = shown_text(view::shown_text(channel_title(*feed_).value_or("")));
    row.add(new wxStaticText(p, wxID_ANY, title), 0);

    entries_ = new entry_list(p, "Feed Content", wxSize(420, 420));
    platform::set_accessible_name(p, title);  // announced as the focus enters: which feed this is
    entries_->show_rows(view::all_entry_rows(*feed_));
    entries_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        // An event without an item gives row -1, which show_details ignores.
        frame_.guarded([&] { show_details(entries_->row_of(event.GetItem())); });
    });
    entries_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        frame_.guarded([&] { activate_entry(entries_->row_of(event.GetItem())); });
    });
    entries_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        on_list_key(event, [this] { activate_entry(entries_->current_row()); }, true);
    });
    row.add(entries_);

    row.add(new wxStaticText(p, wxID_ANY, "Entry information."), 0);
    const bool summary_form =
        frame_.state().settings.get(&user_settings::compact_item_view) && feed_category(*feed_) == "rss";
    // The kind of details pane is settled here for the life of the view. Later code tests summary_
    // to learn which one exists, so exactly one of the two must be made.
    if (summary_form) {
        // Read-only, yet it takes the focus so that a screen reader can read it; on many
        // lines, as every long text is, so that a summary of any length shows quickly.
        summary_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(420, 420), wxTE_MULTILINE | wxTE_READONLY);
        platform::set_accessible_name(summary_, "Summary.");
        row.add(summary_, 1);
    } else {
        detail_list_ = new keyed_list(p, "Entry Content.", wxSize(420, 420));
        detail_list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
            frame_.guarded([&] { activate_detail(detail_list_->ItemToRow(event.GetItem())); });
        });
        detail_list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            on_list_key(event, [this] { activate_detail(detail_list_->current_row()); }, false);
        });
        row.add(detail_list_);
    }

    if (view::has_season_data(*feed_)) {
        filter_button_ = make_button(p, "Filter.", [this] { show_filter_menu(); });
        row.add(filter_button_, 0);
    }
    row.add(make_button(p, "Back.", [this] { back(); }), 0);

    // Comes last because show_details writes into the pane made above. It is called outright, so
    // the first entry's details do not depend on a selection event.
    if (entries_->row_count() > 0) {
        entries_->focus_row(0);
        show_details(0);
    }
}

std::vector<screen_key> item_view::keys() {
    return {{wxACCEL_ALT, 'B', [this] { back(); }},
            {wxACCEL_CTRL, 'H', [this] { frame_.hide_window(); }}};
}

wxWindow* item_view::first_focus() { return entries_; }

// The menu key acts as Enter does; Backspace in the entry list goes back.
void item_view::on_list_key(wxKeyEvent& event, const std::function<void()>& menu_key_action, bool backspace_leaves) {
    const bool leave = backspace_leaves && event.GetKeyCode() == WXK_BACK;
    // Skip hands every other key back to the control, which needs it for moving about the list. In
    // the details pane Backspace takes this way too, as backspace_leaves is false there.
    if (!leave && !is_context_menu_key(event)) return event.Skip();
    frame_.guarded([&] {
        if (leave) back();
        else menu_key_action();
    });
}

void item_view::show_details(int row) {
    const auto entry = entries_->entry_at(row);
    if (!entry) return;
    // The rows of the pane do not say whose they are, so show_pane_menu relies on this to know the
    // entry.
    detailed_entry_ = entry;
    const ordered_json& fields = (*feed_->entries)[*entry];
    if (summary_) {
        summary_->ChangeValue(shown_text(view::summary_text(fields)));
        return;
    }
    // The list gets a cleaned form of each text while detail_rows_ keeps the original, which
    // activate_detail needs to tell what kind of row it is. Both are filled in the same order, so
    // row 2 of the list is detail_rows_[2].
    detail_rows_ = view::detail_rows(fields);
    // Frozen while the rows are swapped, so the list is repainted once and not for every row.
    detail_list_->Freeze();
    detail_list_->clear_rows();
    for (const auto& text : detail_rows_) detail_list_->append_row(shown_text(view::shown_text(text)));
    detail_list_->Thaw();
    detail_list_->focus_row(0);
}

// ---- acting on entries and their links

void item_view::activate_entry(int row) {
    const auto entry = entries_->entry_at(row);
    if (!entry) return;
    // Media comes before other links: an entry with one audio link and two web links gets the menu
    // for the audio. With web links alone the first is opened, and with no link the focus moves to
    // the details pane.
    const auto links = view::split_for_media_menu((*feed_->entries)[*entry]);
    if (!links.media.empty()) return show_entry_menu(*entry, links.media.front());
    if (!links.other.empty()) return open_link(frame_, links.other.front());
    if (summary_) summary_->SetFocus();
    else detail_list_->SetFocus();
}

void item_view::activate_detail(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= detail_rows_.size()) return;
    // A copy, since show_details replaces detail_rows_ and would leave a reference dangling.
    const std::string text = detail_rows_[static_cast<std::size_t>(row)];
    switch (view::kind_of_detail_row(text)) {
        case view::detail_row_kind::media: return show_pane_menu(view::media_row_address(text));
        case view::detail_row_kind::web_link: return show_link_menu(frame_, view::web_row_link_text(text));
        case view::detail_row_kind::text: frame_.screens().open<description_screen>(frame_, text); return;
    }
}

std::optional<bool> item_view::episode_downloaded(std::size_t entry, const std::string& url) {
    app_state& state = frame_.state();
    try {
        // Naming the episode can change the table, so the table is read again only afterwards;
        // that keeps info_table_ in step with the store.
        const std::string file_name = episode_file_name(state.store, key_, url, view::episode_file_title(*feed_, entry));
        const fs::path folder = feed_folder(state.store, key_);
        info_table_ = read_info_table(folder);
        std::error_code ec;
        // With an error code, exists returns false where it would otherwise throw, so a file that
        // cannot be looked up counts as not downloaded.
        return fs::exists(folder / "downloads" / file_name, ec);
    } catch (const store_error& e) {
        tell_store_problem(e);
        return std::nullopt;
    }
}

void item_view::show_entry_menu(std::size_t entry, const std::string& url) {
    const auto downloaded = episode_downloaded(entry, url);
    // This tests whether there is an answer, not what it is: nothing means the table could not be
    // read and the user has been told, while false means the file is not there and leads to a
    // Download item.
    if (!downloaded) return;
    const auto choice = frame_.choose<media_choice>("Episode.", {
        {"Stream " + url, media_choice::stream},
        *downloaded ? std::pair{std::string("Play."), media_choice::play}
                          : std::pair{std::string("Download."), media_choice::download},
        {"Copy to Clipboard.", media_choice::copy},
    });
    if (choice) carry_out(*choice, entry, url);
}

void item_view::show_pane_menu(const std::string& url) {
    if (!detailed_entry_) return;
    // Taken from the pane and copied before the menu opens, so the choice applies to the entry
    // whose row was activated.
    const std::size_t entry = *detailed_entry_;
    const auto downloaded = episode_downloaded(entry, url);
    if (!downloaded) return;
    std::vector<std::pair<std::string, media_choice>> items;
    if (*downloaded) items = {{"Play.", media_choice::play}, {"Redownload.", media_choice::redownload}};
    else items = {{"Download.", media_choice::download}};
    items.emplace_back("Stream.", media_choice::stream);
    items.emplace_back("Copy to Clipboard.", media_choice::copy);
    if (const auto choice = frame_.choose("Episode.", items)) carry_out(*choice, entry, url);
}

void item_view::carry_out(media_choice choice, std::size_t entry, const std::string& url) {
    const episode target{key_, entry, url, view::entry_row_text(*feed_, entry)};
    switch (choice) {
        // Copying needs only the address; the other choices pass the whole episode on.
        case media_choice::copy: platform::set_clipboard_text(url); return;
        case media_choice::play: return run_episode_action(frame_, episode_action::play, target);
        case media_choice::redownload: return run_episode_action(frame_, episode_action::redownload, target);
        case media_choice::download: return run_episode_action(frame_, episode_action::download, target);
        case media_choice::stream: return run_episode_action(frame_, episode_action::stream, target);
    }
}

void item_view::tell_store_problem(const store_error& problem) {
    // A feed deleted while its view is open can fail in the store as well, so that case is ruled
    // out before the table is blamed.
    if (!frame_.state().feeds.contains(key_))
        return frame_.tell("Warning.", "This feed has been deleted and can no longer be accessed.");
    tell_table_unreadable(problem.what());
}

void item_view::tell_table_unreadable(const std::string& reason) {
    frame_.tell("Warning.", wxString::FromUTF8(reason + " It is left as it is, and this feed's episodes cannot be "
                                                        "downloaded or played until it can be read."));
}

// ---- the filter

void item_view::show_filter_menu() {
    std::vector<std::pair<std::string, view::entry_filter>> items;
    // The choices are a temporary that lives until the loop ends, so labels and filters can be
    // moved out of it.
    for (auto& c : view::filter_choices(*feed_)) items.emplace_back(std::move(c.label), std::move(c.filter));
    if (const auto chosen = frame_.choose("Filter.", items)) apply_filter(*chosen);
}

void item_view::apply_filter(const view::entry_filter& filter) {
    // Stays empty for every filter but the downloaded one, which alone has to look at the store.
    std::vector<bool> downloaded;
    if (filter.what == view::entry_filter::kind::downloaded) {
        try {
            downloaded = view::downloaded_entries(frame_.state().store, key_, *feed_);
            info_table_ = read_info_table(feed_folder(frame_.state().store, key_));
        } catch (const store_error& e) {
            // Leaves before filter_ and the rows change, so after a failure the old filter and the
            // list still agree.
            return tell_store_problem(e);
        }
    }
    filter_ = filter;
    // If only entries 2 and 5 pass, they become rows 0 and 1, and entry_at(1) still gives 5.
    entries_->show_rows(view::entry_rows(*feed_, view::passing_entries(*feed_, filter, downloaded)));
    // When nothing passes there is no row to focus, and the details pane is left as it was.
    if (entries_->row_count() > 0) {
        entries_->focus_row(0);
        show_details(0);
    }
    entries_->SetFocus();
}

void item_view::back() { frame_.screens().close(*this); }

}  // namespace quillet::ui
