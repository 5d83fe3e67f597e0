/*
 * Shows two gauges for a running archive download and passes the user's choices on to its
 * archive_session. The screen keeps no progress of its own: the session pushes values in through
 * show_progress(), and the buttons and go_back() call back into the session.
 */
#include "ui/screens/downloads/archive_screen.h"

#include "ui/main_frame.h"
#include "ui/screens/downloads/archive_session.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

namespace quillet::ui {

// The buttons and session_ hold a reference to the session, so it must outlive the screen.
archive_screen::archive_screen(main_frame& frame, archive_session& session, const std::string& feed_title)
    : screen(&frame), session_(session) {
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, wxString::FromUTF8("Downloading feed " + feed_title)), 0);
    file_gauge_ = new focusable_gauge(p, "File Progress");
    row.add(file_gauge_);
    archive_gauge_ = new focusable_gauge(p, "Archive progress.");
    row.add(archive_gauge_);
    // Aborting does not close the screen here; the session closes it when the job reports its end.
    abort_ = make_button(p, "Abort.", [&session] { session.abort(); });
    row.add(abort_);
    hide_ = make_button(p, "Close window but continue download.", [&session] { session.hide(); });
    row.add(hide_);
}

// Leaving goes through the session, which closes the screen and also drops its own pointer to it.
void archive_screen::go_back() { session_.hide(); }

wxWindow* archive_screen::first_focus() { return file_gauge_; }
wxGauge& archive_screen::file_gauge() { return *file_gauge_; }
wxGauge& archive_screen::archive_gauge() { return *archive_gauge_; }

// Called by the session on each tick while the screen is open, and once when the screen is shown
// again.
void archive_screen::show_progress(const downloads::archive_progress& progress) {
    file_gauge_->show_value(progress.file_percent);
    archive_gauge_->show_value(progress.archive_percent);
}

}  // namespace quillet::ui
