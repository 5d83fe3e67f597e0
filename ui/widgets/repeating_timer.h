// The timer behind every periodic poll of the window: starting it while it runs
// changes neither its count nor its interval, and stopping a stopped one is harmless.
#pragma once

#include <wx/timer.h>

namespace quillet::ui {

class repeating_timer : public wxTimer {
public:
    using wxTimer::wxTimer;
    bool Start(int milliseconds = -1, bool oneShot = wxTIMER_CONTINUOUS) override {
        (void)oneShot;
        if (IsRunning()) return true;
        return wxTimer::Start(milliseconds, wxTIMER_CONTINUOUS);
    }
};

}  // namespace quillet::ui
