// How each screen and dialog is left, in one table: whether Escape takes the screen's
// way back (what its Back, Cancel or Close button does) or does nothing, the button
// that leaves, and where the focus goes then. The screen stack binds Escape and gives
// the focus back by this table; no screen binds Escape itself.
#pragma once

#include <span>
#include <string_view>
#include <typeindex>

namespace quillet::ui {

class screen;

enum class on_escape {
    goes_back,
    // Typed work or a running job would be lost, a download would start, or there is
    // nothing beneath to go back to.
    nothing,
};

// Where the focus goes when the screen closes.
enum class focus_returns {
    where_it_was,
    // The screens about one feed: back on the main screen the feed tree has the focus,
    // on that feed, whichever control had it when the screen was opened. Over another
    // screen the focus goes back where it was.
    to_feed_tree,
};

struct way_back {
    std::type_index screen_type;  // a screen's or a dialog's class
    std::string_view name;
    on_escape escape;
    std::string_view button;  // the button that leaves; empty when none does
    focus_returns focus;
};

std::span<const way_back> way_backs();
// Null for a screen missing from the table; Escape then takes its go_back(), which does
// nothing unless the screen says otherwise, and the focus goes back where it was.
const way_back* way_back_of(const screen& shown);

}  // namespace quillet::ui
