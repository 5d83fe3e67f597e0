// How each screen and dialog is left, in one table: whether Escape takes the screen's
// way back (what its Back, Cancel or Close button does) or does nothing, and the button
// that leaves. The screen stack binds Escape from this table; no screen binds it itself.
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

struct way_back {
    std::type_index screen_type;  // a screen's or a dialog's class
    std::string_view name;
    on_escape escape;
    std::string_view button;  // the button that leaves; empty when none does
};

std::span<const way_back> way_backs();
// Null for a screen missing from the table; Escape then takes its go_back(), which does
// nothing unless the screen says otherwise.
const way_back* way_back_of(const screen& shown);

}  // namespace quillet::ui
