// Accelerator tables of the screens and the pop-up menus of the frame.
#include "window/wxe.h"

#include <wx/app.h>
#include <wx/menu.h>

namespace quillet {

void wxe::discard(wxWindow* panel) {
    if (!panel) return;
    panel->Hide();
    wxTheApp->ScheduleForDestruction(panel);
}

void Mywin::set_screen_keys(const std::vector<screen_key>& keys) {
    screen_key_actions_.clear();
    std::vector<wxAcceleratorEntry> entries;
    for (const auto& k : keys) {
        const std::size_t slot = screen_key_actions_.size();
        // Identifiers are made once and reused by every screen, so none is ever bound twice.
        if (slot == screen_key_ids_.size()) {
            screen_key_ids_.push_back(wxWindow::NewControlId());
            Bind(
                wxEVT_MENU,
                [this, slot](wxCommandEvent&) {
                    if (slot >= screen_key_actions_.size()) return;
                    // A copy: the action may put another screen's keys in force.
                    const auto action = screen_key_actions_[slot];
                    if (action) guarded(action);
                },
                screen_key_ids_.back());
        }
        screen_key_actions_.push_back(k.action);
        entries.emplace_back(k.flags, k.key, screen_key_ids_[slot]);
    }
    if (entries.empty()) SetAcceleratorTable(wxNullAcceleratorTable);
    else SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void Mywin::show_popup(std::vector<int>& ids, const std::vector<std::string>& labels, command handler) {
    wxMenu menu;
    popup_labels_.clear();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i == ids.size()) {
            ids.push_back(wxWindow::NewControlId());
            bind_command(ids.back(), handler);
        }
        wxString shown = wxString::FromUTF8(labels[i]);
        shown.Replace("&", "&&");  // a link's "&" is text, not a mnemonic
        menu.Append(ids[i], shown);
        popup_labels_.emplace_back(ids[i], labels[i]);
    }
    popup(menu);
}

std::string Mywin::label_of_popup_item(int id) const {
    for (const auto& [item, label] : popup_labels_)
        if (item == id) return label;
    return {};
}

}  // namespace quillet
