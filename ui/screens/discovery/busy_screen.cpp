#include "ui/screens/discovery/busy_screen.h"

#include "ui/main_frame.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/layout.h"

#include <memory>

namespace quillet::ui {

busy_screen::busy_screen(main_frame& frame, const wxString& waiting_for, job work)
    : progress_screen(frame, waiting_for, waiting_for), opener_(frame.screens().top()) {
    add(make_button(panel(), "Cancel.", [this] { cancel(); }), 0);
    // The worker writes the answer once; the window reads it after the work has returned.
    auto answer = std::make_shared<then>();
    start("Quillet busy",
          [answer, work = std::move(work)](std::stop_token stop) { *answer = work(stop); },
          {.tick = [this] { gauge().Pulse(); }, .done = [this, answer] { hand_over(*answer); }});
}

// The screen closes before the answer is handed over, so the opener is on top again
// when it acts on it; without the opener there is nobody left to hand it to.
void busy_screen::hand_over(const then& answer) {
    const bool opener_open = frame().screens().is_open(opener_);
    close_then([&] {
        if (answer && opener_open) answer();
    });
}

void run_while_busy(main_frame& frame, const wxString& waiting_for, busy_screen::job work) {
    frame.screens().open<busy_screen>(frame, waiting_for, std::move(work));
}

}  // namespace quillet::ui
