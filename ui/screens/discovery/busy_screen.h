// Shown while a search or look-up waits for its service, so that the window never
// freezes and a slow service never holds the user: the screen says what it waits for,
// and Escape gives up. The request runs on a worker; once it has answered, the screen
// closes and the answer is handed to the screen beneath on the window thread.
#pragma once

#include "ui/screen_stack.h"
#include "ui/widgets/repeating_timer.h"

#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <stop_token>

namespace quillet::ui {

class main_frame;

class busy_screen : public screen {
public:
    // What to do on the window thread with the answer.
    using then = std::function<void()>;
    // Runs on a worker; returns what the window does with its answer.
    using job = std::function<then(std::stop_token)>;

    busy_screen(main_frame& frame, const wxString& waiting_for, job work);
    ~busy_screen() override;

    void go_back() override { cancel(); }
    wxWindow* first_focus() override { return field_; }

    wxTextCtrl& field() { return *field_; }
    // Stops waiting: the request is abandoned and its answer, if one still comes, dropped.
    void cancel();

private:
    struct shared_job;
    void tick();

    main_frame& frame_;
    screen* opener_;
    std::shared_ptr<shared_job> job_;
    wxTextCtrl* field_;
    repeating_timer timer_;
};

// The label that searches wait under.
inline const wxString kSearching = wxString::FromUTF8("Searching\u2026");
// The label of look-ups and of fetching a feed.
inline const wxString kLoading = wxString::FromUTF8("Loading\u2026");

// Opens the busy screen over the current screen for `work`.
void run_while_busy(main_frame& frame, const wxString& waiting_for, busy_screen::job work);

}  // namespace quillet::ui
