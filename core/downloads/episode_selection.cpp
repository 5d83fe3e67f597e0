/*
 * Keeps which rows of an archive offer are checked, and in what order. checked_ holds each row at
 * most once, since toggle erases a row it finds and appends one it does not. chosen follows that
 * list, so the order of checking becomes the order of the episodes.
 */
#include "core/downloads/episode_selection.h"

#include <algorithm>
#include <numeric>

namespace quillet::downloads {

namespace {
std::vector<std::size_t> every_row(std::size_t count) {
    std::vector<std::size_t> rows(count);
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    return rows;
}
}  // namespace

// offer_ is declared before checked_ and so is filled first; the row count must come from it, as
// the parameter has been moved from.
episode_selection::episode_selection(archive_offer offer)
    : offer_(std::move(offer)), checked_(every_row(offer_.episodes.size())) {}

bool episode_selection::is_checked(std::size_t row) const {
    return std::find(checked_.begin(), checked_.end(), row) != checked_.end();
}

std::string episode_selection::row_text(std::size_t row) const {
    return (is_checked(row) ? "Checked " : "Unchecked ") + offer_.episodes.at(row).title;
}

std::vector<std::string> episode_selection::season_menu() const {
    std::vector<std::string> seasons = offer_.seasons;
    std::sort(seasons.begin(), seasons.end());
    return seasons;
}

void episode_selection::toggle(std::size_t row) {
    if (row >= row_count()) return;
    // With rows 0, 1, 2 checked, toggling 1 leaves 0, 2, and toggling it again gives 0, 2, 1.
    const auto it = std::find(checked_.begin(), checked_.end(), row);
    if (it != checked_.end()) checked_.erase(it);
    else checked_.push_back(row);
}

void episode_selection::toggle_all() {
    if (checked_.empty()) checked_ = every_row(row_count());
    else checked_.clear();
}

std::vector<std::size_t> episode_selection::toggle_season(const std::string& season) {
    std::vector<std::size_t> changed;
    // Each row is turned by itself: with 0 and 1 checked, a season of rows 1 and 3 leaves 0 and 3.
    for (std::size_t row = 0; row < row_count(); ++row) {
        if (offer_.episodes[row].season != season) continue;
        toggle(row);
        changed.push_back(row);
    }
    return changed;
}

std::vector<archive_episode> episode_selection::chosen() const {
    std::vector<archive_episode> out;
    for (std::size_t row : checked_) out.push_back(offer_.episodes[row]);
    return out;
}

}  // namespace quillet::downloads
