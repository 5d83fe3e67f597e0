// The feed information screen: what a feed's channel says about itself, one row per field.
#include "platform/gui/a11y.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <charconv>

namespace quillet {

using platform::set_accessible_name;

namespace wxe {

// Shortest text that reads back the same; fixed notation from 1e-4 up to 1e16, as users
// of the feed parser's own language know it.
std::string real_text(double value) {
    char buf[64];
    // The scientific form comes first because its exponent picks the notation. 0.5 gives "5e-01",
    // so the exponent is -1 and the fixed form "0.5" goes out; 1e16 gives "1e+16" and stays as it
    // is.
    const auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string s(buf, sci.ptr);
    const std::size_t e = s.find('e');
    if (e == std::string::npos) return s;  // inf, nan
    const int exponent = std::stoi(s.substr(e + 1));
    if (exponent < -4 || exponent >= 16) return s;
    const auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, fixed.ptr);
    // A whole number has no point in fixed form: 3.0 is written as "3" and leaves as "3.0", so it
    // still reads as a real.
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

namespace {
// Unsigned is tested before integer, because the JSON library counts an unsigned number as an
// integer too and a value above the signed range would come out wrong. Booleans, nulls, objects
// and nested arrays have no text.
std::optional<std::string> value_text(const ordered_json& v) {
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_float()) return real_text(v.get<double>());
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}
}  // namespace

// Rows follow the order of `names`, and a name the channel lacks is skipped. An array puts a comma
// and a blank after each element, so "a" and "b" under tags become "tags: a, b, "; an element
// without text leaves just the separator. A single value without text gives no row.
std::vector<std::string> createfeedinfo(const parsed_feed& feed, const std::vector<std::string>& names) {
    std::vector<std::string> rows;
    if (!feed.feed || !feed.feed->is_object()) return rows;
    for (const auto& name : names) {
        const auto it = feed.feed->find(name);
        if (it == feed.feed->end()) continue;
        if (it->is_array()) {
            std::string row = name + ": ";
            for (const auto& element : *it) row += value_text(element).value_or("") + ", ";
            rows.push_back(std::move(row));
        } else if (auto text = value_text(*it)) {
            rows.push_back(name + ": " + *text);
        }
    }
    return rows;
}

}  // namespace wxe

void Mywin::feedinfo(const parsed_feed& feed, int what) {
    // The feed-search and directory screens stand beneath in panel2; the main screen otherwise.
    if (wxPanel* beneath = what == 1 ? panel : panel2) beneath->Hide();
    panel3 = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    fpanel = panel3;
    auto* label = new wxStaticText(panel3, wxID_ANY, "Feed Info.");
    results2 = new listctrl(panel3, wxID_ANY, wxDefaultPosition, wxSize(500, 400));
    results2->InsertColumn(0, "Feed Info.");

    std::vector<std::string> names;
    if (feed.feed && feed.feed->is_object())
        for (const auto& [name, value] : feed.feed->items()) names.push_back(name);
    auto rows = wxe::createfeedinfo(feed, names);
    // std::unique drops only equal neighbours, so the sort has to come first.
    std::sort(rows.begin(), rows.end());  // byte order is code-point order in UTF-8
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const auto& row : rows) results2->append_row(wxString::FromUTF8(wxe::cleanhtml(row)));
    results2->focus_row(0);
    // endfeedinfo reads this to choose the way back: 1 leads to the main screen, other values to
    // panel2.
    dowhat = what;

    auto* close = add_button(panel3, "Close.", &Mywin::endfeedinfo);
    const auto leave = call(&Mywin::endfeedinfo);
    set_screen_keys({{wxACCEL_ALT, 'B', leave}, {wxACCEL_NORMAL, WXK_ESCAPE, leave}});
    results2->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
        guarded([&] { cc(results2->ItemToRow(event.GetItem())); });
    });

    screen_row row(panel3);
    row.add(label, 0);
    row.add(results2);
    row.add(close);
    showpanel(panel3);
    results2->SetFocus();
}

void Mywin::cc(int row) {
    if (!results2 || row < 0 || row >= results2->GetItemCount()) return;
    // Code 3 makes htmllook hide panel3 and close through endhtml3, which returns to this list.
    htmllook(results2->GetTextValue(static_cast<unsigned>(row), 0).utf8_string(), 3);
}

void Mywin::endfeedinfo(wxCommandEvent&) {
    // A close that arrives after the first one finds panel3 null and does nothing.
    if (!panel3) return;
    wxe::discard(panel3);
    panel3 = nullptr;
    results2 = nullptr;
    if (dowhat == 1) {
        fpanel = panel;
        panel->Show();
        mkb();
        feeds->SetFocus();
        return;
    }
    fpanel = panel2;
    if (panel2) panel2->Show();
    if (results) results->SetFocus();
    // Without a function to put the keys of panel2 back, the table is emptied, so this screen's
    // keys do not stay in force.
    if (panel2_keys) panel2_keys();
    else set_screen_keys({});
}

}  // namespace quillet
