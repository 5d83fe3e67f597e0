// The choice of episodes before a whole-archive download: every row starts checked;
// a row checked again later goes to the end of the download order.
#pragma once

#include "core/downloads/archive_episodes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quillet::downloads {

class episode_selection {
public:
    explicit episode_selection(archive_offer offer);

    std::size_t row_count() const { return offer_.episodes.size(); }
    bool is_checked(std::size_t row) const;
    // "Checked " or "Unchecked ", then the episode's title.
    std::string row_text(std::size_t row) const;
    bool has_seasons() const { return !offer_.seasons.empty(); }
    // The seasons as the season menu lists them: sorted by their text.
    std::vector<std::string> season_menu() const;

    void toggle(std::size_t row);
    // With nothing checked, checks every row in the feed's order; otherwise clears them all.
    void toggle_all();
    // Turns every row of that season over: checked rows become unchecked and the
    // others checked. Answers the rows changed.
    std::vector<std::size_t> toggle_season(const std::string& season);

    // The checked episodes in the order they were checked.
    std::vector<archive_episode> chosen() const;

private:
    archive_offer offer_;
    std::vector<std::size_t> checked_;  // rows, in the order they were checked
};

}  // namespace quillet::downloads
