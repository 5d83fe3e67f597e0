// A gauge that takes the keyboard focus, so that a screen reader reads it on a screen
// where it is all there is to watch.
#pragma once

#include <wx/gauge.h>

namespace quillet::ui {

class focusable_gauge : public wxGauge {
public:
    // Made in two steps: the panel asks whether a child takes the focus while it is added.
    focusable_gauge(wxWindow* parent, int range);
    bool AcceptsFocus() const override { return true; }
};

}  // namespace quillet::ui
