/*
 * Ties a waiting screen to its background job: `start` hands over the work and its endings, a
 * failure leaves by default through `close_then`, and the user leaves through `cancel`.
 */
#include "ui/progress_screen.h"

#include "ui/main_frame.h"
#include "ui/widgets/focusable_gauge.h"

#include <wx/stattext.h>

namespace quillet::ui {

progress_screen::progress_screen(main_frame& frame, const wxString& purpose, const wxString& gauge_name,
                                 std::chrono::milliseconds interval)
    : screen(&frame), frame_(frame), row_(panel()), job_(frame, interval) {
    wxPanel* p = panel();
    row_.add(new wxStaticText(p, wxID_ANY, purpose), 0);
    gauge_ = new focusable_gauge(p, gauge_name);
    gauge_->SetToolTip(purpose);  // GTK gives it as the gauge's accessible description
    row_.add(gauge_);
}

wxWindow* progress_screen::first_focus() { return gauge_; }

void progress_screen::cancel() {
    // Stopped first, so that no ending runs for a screen already off the stack.
    job_.cancel();
    frame_.screens().close(*this);
}

void progress_screen::start(const std::string& name, std::function<void(std::stop_token)> work,
                            background_job::steps then) {
    // Only this default closes the screen after a failure; a caller's own `failed` must do so
    // itself.
    if (!then.failed)
        then.failed = [this](const std::string& what) {
            // Read before closing, so the message box needs nothing from this screen.
            main_frame& window = frame_;
            close_then([&] { window.tell("Error!", wxString::FromUTF8(what)); });
        };
    job_.start(name, std::move(work), std::move(then));
}

void progress_screen::close_then(const std::function<void()>& after) {
    const auto then = after;  // may belong to this screen
    frame_.screens().close_handing_over(*this);
    if (then) then();
}

}  // namespace quillet::ui
