// The dialog that chooses the episodes of a whole-archive download: one row per
// episode, "Checked " or "Unchecked " and its title, Enter turning a row over, and
// "Toggle All.", "Toggle Season." (when the episodes have seasons) and "Submit.".
#pragma once

#include "core/downloads/episode_selection.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>

#include <functional>
#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list;

class episode_selector_dialog : public wxDialog {
public:
    episode_selector_dialog(wxWindow* parent, downloads::archive_offer offer);

    keyed_list& list() { return *list_; }
    const downloads::episode_selection& selection() const { return selection_; }
    // Null when no episode has a season.
    wxButton* season_button() { return season_button_; }

    void toggle_row(int row);
    void toggle_all();
    // Pops up the seasons; the one picked is turned over.
    void choose_season();
    void toggle_season(const std::string& season);
    void submit() { EndModal(wxID_OK); }

    // Shows a pop-up menu and answers the identifier of the item picked, or wxID_NONE.
    // Tests replace it.
    std::function<int(wxMenu&)> pick_from_menu = [this](wxMenu& menu) { return GetPopupMenuSelectionFromUser(menu); };

private:
    void fill();
    void show_row(std::size_t row);

    downloads::episode_selection selection_;
    keyed_list* list_;
    wxButton* season_button_ = nullptr;
};

// Shows the dialog over the parent and answers the episodes checked when it closes,
// whichever way it closes.
std::vector<downloads::archive_episode> choose_episodes(wxWindow* parent, downloads::archive_offer offer);

}  // namespace quillet::ui
