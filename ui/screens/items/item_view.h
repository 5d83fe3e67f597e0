// The item view of one feed: its entries by title, the details of the entry selected,
// the filter (for feeds whose entries carry seasons or episode types) and Back.
#pragma once

#include "core/feedparser/parsed_feed.h"
#include "core/view/entry_filter.h"
#include "ui/screen_stack.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {
struct store_error;
}

namespace quillet::ui {

class entry_list;
class keyed_list;
class main_frame;

// Opens the feed's item view: warns when the feed is gone, being checked or has no
// entries to show; a feed in error is not opened. Opening marks the feed seen.
void open_item_view(main_frame& frame, const std::string& key);

class item_view : public screen {
public:
    // `info_table` is the feed's table, nothing when it could not be read.
    item_view(main_frame& frame, std::string key, std::shared_ptr<const parsed_feed> feed,
              std::optional<ordered_json> info_table);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;
    void go_back() override { back(); }

    const std::string& feed_key() const { return key_; }
    const parsed_feed& feed() const { return *feed_; }
    // The shown feed's information table; nothing while it cannot be read.
    const std::optional<ordered_json>& info_table() const { return info_table_; }
    const view::entry_filter& filter() const { return filter_; }

    entry_list& entries() { return *entries_; }
    // The details pane is one of these two; the other is null.
    keyed_list* detail_list() { return detail_list_; }
    wxTextCtrl* summary_field() { return summary_; }
    // Null when the feed's entries carry no seasons or episode types.
    wxButton* filter_button() { return filter_button_; }
    const std::vector<std::string>& detail_rows() const { return detail_rows_; }

    // Fills the details pane for the entry of a row of the entry list.
    void show_details(int row);
    // Enter on an entry: its media menu, its first other link, or the details pane.
    void activate_entry(int row);
    // Enter on a row of the details pane: the episode menu, the link menu, or the
    // row in the description view.
    void activate_detail(int row);
    void show_filter_menu();
    void apply_filter(const view::entry_filter& filter);
    void back();
    // Says that the feed's information table could not be read and is left as it is.
    void tell_table_unreadable(const std::string& reason);

private:
    enum class media_choice { play, redownload, download, stream, copy };
    // Names the episode in the feed's table and tells whether its file lies in the
    // feed's downloads folder; nothing (the user is told why) when the table cannot be read.
    std::optional<bool> episode_downloaded(std::size_t entry, const std::string& url);
    // A feed that has gone since the view opened, or a table that cannot be read.
    void tell_store_problem(const store_error& problem);
    void carry_out(media_choice choice, std::size_t entry, const std::string& url);
    void show_entry_menu(std::size_t entry, const std::string& url);
    void show_pane_menu(const std::string& url);
    void on_list_key(wxKeyEvent& event, const std::function<void()>& menu_key_action, bool backspace_leaves);

    main_frame& frame_;
    std::string key_;
    std::shared_ptr<const parsed_feed> feed_;
    std::optional<ordered_json> info_table_;
    view::entry_filter filter_;
    entry_list* entries_;
    keyed_list* detail_list_ = nullptr;
    wxTextCtrl* summary_ = nullptr;
    wxButton* filter_button_ = nullptr;
    std::vector<std::string> detail_rows_;
    std::optional<std::size_t> detailed_entry_;  // the entry the details pane shows
};

}  // namespace quillet::ui
