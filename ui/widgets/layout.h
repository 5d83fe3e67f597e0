// How screens lay out their controls and make their buttons.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <functional>

namespace quillet::ui {

// The controls of a screen in creation order, each with a border of 5: one row across
// the screen, or a column. The row fills the screen, so lists and fields take the space;
// where it is wider than the screen it goes on in further rows, in the same order, and a
// label goes on with the control after it, which it names.
class screen_row {
public:
    explicit screen_row(wxWindow* panel, int orientation = wxHORIZONTAL);
    // Lists and fields stretch by `stretch`; buttons, check boxes and gauges keep their
    // natural size, and labels too up to a width past which they end in an ellipsis.
    void add(wxWindow* control, int stretch = 1);

private:
    wxSizer* row_;
    bool across_;
};

// A label that ends in an ellipsis where it gets less width than its text needs, and
// asks for no more than `widest` pixels; screen readers still hear the whole text.
void shorten_label(wxStaticText* label, int widest);

// Gives a dialog its sizer and the size its controls ask for, within the display's work
// area: where they would pass it, the largest control that stretches gives up the excess.
void fit_to_display(wxDialog* dialog, wxSizer* sizer);

// Runs a handler body so that no exception leaves it; the user is told what went wrong.
void run_guarded(wxWindow* parent, const std::function<void()>& body);

// A button named after its label for screen readers; `action` runs guarded.
wxButton* make_button(wxWindow* parent, const wxString& label, std::function<void()> action);

}  // namespace quillet::ui
