/*
 * Waits for a stream opener's result without blocking the window. A timer polls the opener; once
 * there is a result, the screen closes and either hands the stream to the callback or tells the
 * user why opening failed. Cancelling closes the screen without calling back.
 */
#include "ui/screens/player/stream_opening_screen.h"

#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

namespace quillet::ui {

namespace {
constexpr int kTickMs = 100;
constexpr const char* kLabel = "Connecting.";
}  // namespace

stream_opening_screen::stream_opening_screen(main_frame& frame, std::shared_ptr<player::stream_opener> opener,
                                             const std::string& entry_title, on_open opened)
    : screen(&frame), frame_(frame), opener_(std::move(opener)), opened_(std::move(opened)) {
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, kLabel), 0);
    field_ = new wxTextCtrl(p, wxID_ANY, wxString::FromUTF8("Connecting to " + entry_title + "."), wxDefaultPosition,
                            wxSize(320, -1), wxTE_READONLY);
    platform::set_accessible_name(field_, kLabel);
    row.add(field_);
    tick_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { frame_.guarded([this] { tick(); }); });
    tick_timer_.Start(kTickMs);
}

stream_opening_screen::~stream_opening_screen() { tick_timer_.Stop(); }

void stream_opening_screen::tick() {
    // A tick that arrives after the screen was closed must not act on the result, or a cancelled
    // stream would still be handed on.
    if (!frame_.screens().is_open(this)) return;
    auto outcome = opener_->result();
    // No result yet: the timer keeps running and asks again 100 ms later.
    if (!outcome) return;
    // Stopped before anything else, so one outcome is not handled twice.
    tick_timer_.Stop();
    frame_.screens().close(*this);
    if (!outcome->stream) return frame_.tell("OOPS!", wxString::FromUTF8(player::open_failure_text(outcome->error_code)));
    opened_(std::move(outcome->stream));
}

// The worker still finishes its attempt; what it opens is dropped with it.
void stream_opening_screen::cancel() {
    if (!frame_.screens().is_open(this)) return;
    tick_timer_.Stop();
    frame_.screens().close(*this);
}

}  // namespace quillet::ui
