// The menu bar and the main accelerator table.
#include "window/wxe.h"

#include <wx/menu.h>

#include <string>

namespace quillet {

namespace {
struct menu_item {
    std::string label;
    Mywin::command cmd;
};
struct menu {
    const char* title;
    std::vector<menu_item> items;
};

const std::vector<menu>& main_menus() {
    static const std::vector<menu> menus = {
        {"Feeds.",
         {{"Add Feed.", &Mywin::not_available},
          {"Import feeds from a .OPML file.", &Mywin::not_available},
          {"Save your feeds to a .OPML file.", &Mywin::not_available},
          {"View Downloads.", &Mywin::not_available},
          {"Save your feeds to a .TXT file.", &Mywin::not_available},
          {"Exit", &Mywin::endit}}},
        {"Utilities.",
         {{"Feed builder.", &Mywin::not_available},
          {"Search for a podcast in the podcast index.", &Mywin::not_available},
          {"Search for a feed on feedly.com", &Mywin::not_available},
          {"Add the top podcasts chart from apple for a country.", &Mywin::not_available},
          {"Settings.", &Mywin::not_available},
          {"Keyboard.", &Mywin::not_available}}},
        {"Quillet RSS.",
         {{"Open ReadMe.", &Mywin::help},
          {"Morvane on the web.", &Mywin::not_available},
          {"Make a suggestion or report a bug.", &Mywin::not_available}}},
    };
    return menus;
}
}  // namespace

const std::vector<Mywin::main_key>& Mywin::main_keys() {
    // Letters are stored upper case: that is the key code a press carries, with or without Shift.
    static const std::vector<main_key> keys = {
        {wxACCEL_ALT, 'H', &Mywin::altf},
        {wxACCEL_ALT, 'Q', &Mywin::endit},
        {wxACCEL_CTRL, 'R', &Mywin::do_refresh},
        {wxACCEL_ALT, 'A', &Mywin::actionmenu},
        {wxACCEL_ALT, 'S', &Mywin::not_available},   // podcast directory search
        {wxACCEL_CTRL, 'H', &Mywin::hide_screen},
        {wxACCEL_CTRL, 'N', &Mywin::not_available},  // add a feed
        {wxACCEL_CTRL, 'S', &Mywin::not_available},  // OPML export
        {wxACCEL_ALT, 'X', &Mywin::not_available},   // settings
        {wxACCEL_ALT, 'B', &Mywin::not_available},   // feed builder
        {wxACCEL_ALT, '1', &Mywin::favorite},
        {wxACCEL_ALT, '2', &Mywin::unfavorite},
        {wxACCEL_CTRL, 'D', &Mywin::not_available},  // feed search service
        {wxACCEL_CTRL, 'E', &Mywin::not_available},  // edit the selected feed
        {wxACCEL_CTRL, 'I', &Mywin::not_available},  // OPML import
        {wxACCEL_CTRL, 'U', &Mywin::jumptounseen},
        {wxACCEL_NORMAL, WXK_F5, &Mywin::refresh_feeds},
    };
    return keys;
}

wxMenuBar* Mywin::make_menubar() {
    auto* bar = new wxMenuBar;
    for (const auto& m : main_menus()) {
        auto* items = new wxMenu;
        for (const auto& item : m.items) {
            const int id = wxWindow::NewControlId();
            items->Append(id, wxString::FromUTF8(item.label));
            bind_command(id, item.cmd);
        }
        bar->Append(items, m.title);
    }
    return bar;
}

void Mywin::mkb() {
    SetMenuBar(menub);
    // Identifiers are made and bound once, so each key runs its command once however often we come back.
    if (accel_ids_.empty()) {
        for (const auto& k : main_keys()) {
            accel_ids_.push_back(wxWindow::NewControlId());
            bind_command(accel_ids_.back(), k.cmd);
        }
    }
    std::vector<wxAcceleratorEntry> entries;
    for (std::size_t i = 0; i < main_keys().size(); ++i)
        entries.emplace_back(main_keys()[i].flags, main_keys()[i].key, accel_ids_[i]);
    accel_tbl = wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
    SetAcceleratorTable(accel_tbl);
}

}  // namespace quillet
