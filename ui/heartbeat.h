// The one-second heartbeat of the main window: it shows the window to a second start,
// turns what checks found into sounds, notifications and redraws, hands the feeds that
// became due to the check engine and writes the status line. It keeps beating whatever
// a beat meets.
#pragma once

#include "ui/widgets/repeating_timer.h"

#include <string>

namespace quillet::ui {

class main_frame;

class heartbeat {
public:
    explicit heartbeat(main_frame& frame);
    ~heartbeat();

    void start();
    void stop();
    bool running() const { return timer_.IsRunning(); }
    int interval() const { return timer_.GetInterval(); }
    // One beat, as the timer runs it.
    void beat();

private:
    void take_over_from_second_start();
    struct taken_events {
        bool any = false;      // something began or ended: the tree may look different
        bool news = false;     // the recent list changed
        bool started = false;  // a check began
    };
    taken_events take_check_events();
    void tick();

    main_frame& frame_;
    repeating_timer timer_;
};

// "HH:MM:SS" of the next check, local time.
std::string next_check_clock(double now, double next_check_in_ms);

}  // namespace quillet::ui
