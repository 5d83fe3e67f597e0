// Shown while a search, a look-up or a stream waits for its server, so that the window
// never freezes and a slow server never holds the user: the screen says what it waits
// for, and Escape gives up. The request runs on a worker; once it has answered, the
// screen closes and the answer is handed to the screen beneath on the window thread.
#pragma once

#include "ui/progress_screen.h"

#include <functional>
#include <stop_token>

namespace quillet::ui {

class busy_screen : public progress_screen {
public:
    // What to do on the window thread with the answer.
    using then = std::function<void()>;
    // Runs on a worker; returns what the window does with its answer.
    using job = std::function<then(std::stop_token)>;

    busy_screen(main_frame& frame, const wxString& waiting_for, job work);

private:
    void hand_over(const then& answer);

    screen* opener_;
};

// The label that searches wait under.
inline const wxString kSearching = wxString::FromUTF8("Searching\u2026");
// The label of look-ups and of fetching a feed.
inline const wxString kLoading = wxString::FromUTF8("Loading\u2026");

// Opens the busy screen over the current screen for `work`.
void run_while_busy(main_frame& frame, const wxString& waiting_for, busy_screen::job work);

}  // namespace quillet::ui
