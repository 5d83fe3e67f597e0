/*
 * Lets the user pick a country and a chart size, builds the address of that chart and subscribes
 * to it. Both lists are filled in the order of their tables, and add_chart turns the cursor rows
 * straight back into table indexes, so rows and tables must keep the same order. open_chart_screen
 * loads the countries first and opens the screen only when that worked.
 */
#include "ui/screens/discovery/chart_screen.h"

#include "platform/gui/a11y.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/screens/discovery/result_actions.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

namespace quillet::ui {

namespace {
const char* kCountryLabel = "Country.";
const char* kSizeLabel = "Number of items to include in feed.";
}  // namespace

chart_screen::chart_screen(main_frame& frame, std::vector<discovery::country> countries)
    : screen(&frame), frame_(frame), countries_(std::move(countries)) {
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::top_charts));
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, kCountryLabel), 0);
    countries_list_ = new keyed_list(p, kCountryLabel, wxSize(280, 300));
    // Reads the member, because the constructor's parameter has already been moved from.
    for (const auto& c : countries_) countries_list_->append_row(shown_text(c.name));
    row.add(countries_list_);
    row.add(new wxStaticText(p, wxID_ANY, kSizeLabel), 0);
    sizes_ = new keyed_list(p, kSizeLabel, wxSize(120, 300));
    for (const int size : discovery::kChartSizes) sizes_->append_row(std::to_string(size));
    row.add(sizes_);
    row.add(make_button(p, "Add.", [this] { add_chart(); }));
    row.add(make_button(p, "Back", [this] { back(); }));
    // Both lists start on their first row, so Add has a country and a size to work with before the
    // user has moved either cursor.
    countries_list_->focus_row(0);
    sizes_->focus_row(0);
}

wxWindow* chart_screen::first_focus() { return countries_list_; }

// The rows stand for the table's entries by position, so two countries of one name
// each give their own chart.
void chart_screen::add_chart() {
    const int country_row = countries_list_->current_row();
    const int size_row = sizes_->current_row();
    // Rows are signed and may be negative, so that is tested before the cast. With country row 3
    // and size row 0, the address is made from countries_[3].code and kChartSizes[0].
    if (country_row < 0 || static_cast<std::size_t>(country_row) >= countries_.size() || size_row < 0 ||
        static_cast<std::size_t>(size_row) >= discovery::kChartSizes.size())
        return;
    const std::string address =
        discovery::chart_address(discovery::charts_base(), countries_[static_cast<std::size_t>(country_row)].code,
                                 discovery::kChartSizes[static_cast<std::size_t>(size_row)]);
    // The callback puts the focus back on the countries, ready for another choice.
    subscribe_to_result(frame_, address, [this] { countries_list_->SetFocus(); });
}

void chart_screen::back() { frame_.screens().close(*this); }

void open_chart_screen(main_frame& frame) {
    auto countries = discovery::load_countries();
    if (!countries)
        return frame.tell("Error!", wxString::FromUTF8("The list of countries (" +
                                                       std::string(discovery::kCountryFileName) +
                                                       ") is missing or damaged."));
    frame.screens().open<chart_screen>(frame, std::move(*countries));
}

}  // namespace quillet::ui
