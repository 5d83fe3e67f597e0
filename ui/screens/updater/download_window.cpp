/*
 * Runs an installer download in its own small frame and acts on how it ends. The constructor shows
 * the window and starts the job, whose ticks move the gauge and whose end leads to end(). There
 * the download's status decides: a complete file goes to hand_over(), a failure to give_up(), and
 * a cancelled download just removes the window.
 */
#include "ui/screens/updater/download_window.h"

#include "core/updater/maker_site.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/message_box.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace quillet::ui {

download_window::download_window(main_frame& frame, const std::string& new_version,
                                 std::unique_ptr<updater::installer_download> download,
                                 std::function<bool(const std::filesystem::path&)> open_installer)
    : wxFrame(&frame, wxID_ANY, wxString::FromUTF8(std::string(updater::kProductTitle)), wxDefaultPosition,
              wxSize(350, 250)),
      frame_(frame),
      download_(std::move(download)),
      open_installer_(std::move(open_installer)),
      job_(frame) {
    platform::set_accessible_name(
        this, wxString::FromUTF8("Updating " + std::string(updater::kProductTitle) + " to " + new_version));
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(panel, wxID_ANY, "Downloading Update."), 0, wxEXPAND | wxALIGN_LEFT | wxALL, 5);
    gauge_ = new focusable_gauge(panel, "File Progress");
    row->Add(gauge_, 1, wxEXPAND | wxALIGN_LEFT | wxALL, 5);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row);
    panel->SetSizerAndFit(box);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { frame_.guarded([&] { on_close(event); }); });

    Fit();
    Show();
    Centre();
    gauge_->SetFocus();
    // Started last because the callbacks use gauge_, which has to exist before the first tick.
    job_.start("installer download", download_->work(), {.tick = [this] { show_progress(); }, .done = [this] { end(); }});
}

// Covers a window that goes away without on_close(), for example together with its parent frame.
// After on_close() it is a second cancel, so cancelling twice has to stay harmless.
download_window::~download_window() { download_->cancel(); }

void download_window::show_progress() {
    gauge_->show_value(download_->percent());
    Refresh();
}

void download_window::end() {
    using updater::download_status;
    // Every status but running ends the life of the window. A new status needs its own case, or
    // the window would stay open with no job behind it.
    switch (download_->status()) {
        case download_status::running: return;  // never once the work has returned
        case download_status::complete: return hand_over();
        case download_status::request_failed: return give_up("Warning.", "Unable to download update.");
        case download_status::read_failed:
            return give_up("Warning.",
                           "The download of the update broke off before it was complete, and the partial file was "
                           "deleted. Please try again later.");
        case download_status::write_failed: return give_up("Error!", "Unable to write to file.");
        case download_status::checksum_failed:
            return give_up("Error!",
                           "The downloaded update does not match the checksum published for it, so it was deleted.");
        case download_status::cancelled: Destroy(); return;
    }
}

// The program closes the normal way first (settings saved, instance files removed,
// workers stopped); only then is the installer opened and the process ended.
void download_window::hand_over() {
    gauge_->show_value(100);
    show_message(this, "Success!",
                 "The download is now complete. We will now launch the installer for you and exit the program.");
    // The callback holds copies of the opener and the path and not this, because it runs during
    // the program's shutdown, when the window may already be gone.
    frame_.close_program(kHandOverExitStatus,
                         [open = open_installer_, package = download_->destination()] { open(package); });
    Destroy();  // reached only when the program stays open
}

void download_window::give_up(const wxString& caption, const wxString& text) {
    show_message(this, caption, text);
    Destroy();
}

void download_window::on_close(wxCloseEvent&) {
    // Stops the job as well as the download, so a closed window is not called back with a result.
    job_.cancel();
    download_->cancel();
    Destroy();
}

}  // namespace quillet::ui
