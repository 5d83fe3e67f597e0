/*
 * Turns a parsed channel into text rows and shows them in a list. The first constructor builds the
 * rows and delegates to the second, which shows whatever rows it gets in the order given.
 * Activating a row hands its text to a description screen opened on top.
 */
#include "ui/screens/feeds/feed_info_screen.h"

#include "core/view/feed_text.h"
#include "ui/main_frame.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

#include <algorithm>

namespace quillet::ui {

namespace {
// The channel's fields sorted by name, each once.
std::vector<std::string> channel_rows(const parsed_feed& feed) {
    std::vector<std::string> names;
    // A feed without a channel object contributes no names of its own.
    if (feed.feed && feed.feed->is_object())
        for (const auto& [name, value] : feed.feed->items()) names.push_back(name);
    auto rows = view::feed_info_rows(feed, names);
    std::sort(rows.begin(), rows.end());  // byte order is code-point order in UTF-8
    // unique drops only neighbouring duplicates, so it depends on the sort: b, a, b becomes a, b,
    // b and then a, b.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Stripped last, so the order and the duplicates are judged on the raw text. Two rows that
    // differ only in markup both stay.
    for (auto& row : rows) row = view::strip_markup(row);
    return rows;
}
}  // namespace

feed_info_screen::feed_info_screen(main_frame& frame, const parsed_feed& feed)
    : feed_info_screen(frame, channel_rows(feed)) {}

feed_info_screen::feed_info_screen(main_frame& frame, const std::vector<std::string>& rows)
    : screen(&frame), frame_(frame) {
    wxPanel* p = panel();
    auto* label = new wxStaticText(p, wxID_ANY, "Feed Info.");
    rows_ = new keyed_list(p, "Feed Info.", wxSize(500, 400));
    for (const auto& row : rows) rows_->append_row(shown_text(row));
    rows_->focus_row(0);
    rows_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        frame_.guarded([&] { open_row(rows_->ItemToRow(event.GetItem())); });
    });

    screen_row row(p);
    row.add(label, 0);
    row.add(rows_);
    row.add(make_button(p, "Close.", [this] { close(); }));
}

std::vector<screen_key> feed_info_screen::keys() {
    return {{wxACCEL_ALT, 'B', [this] { close(); }}};
}

wxWindow* feed_info_screen::first_focus() { return rows_; }

void feed_info_screen::open_row(int row) {
    // An activation without a valid item gives a negative row, which is ignored.
    if (row < 0 || row >= rows_->row_count()) return;
    // The text is read back from the list because the rows passed to the constructor are not kept.
    frame_.screens().open<description_screen>(frame_, rows_->row_text(row).utf8_string());
}

void feed_info_screen::close() { frame_.screens().close(*this); }

}  // namespace quillet::ui
