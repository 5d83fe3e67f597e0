// The window toolkit's application: set-up, the boxes the start-up may show, and
// running the main window until it closes.
#pragma once

#include "core/startup/startup.h"

#include <wx/string.h>

#include <string>

class wxLog;

namespace quillet {
class app_state;
}

namespace quillet::ui {

// "Quillet RSS Version " + version + a note in portable mode + ". By Morvane."
wxString frame_title(const std::string& version, bool portable);
// Sends the toolkit's error records to the error log; returns the target it replaced.
wxLog* route_toolkit_errors();
// Asks GTK, through the environment, not to probe OpenGL as it opens the display: the
// probe loads the whole GL driver (tens of MiB) and no window of ours draws with GL.
// A setting of the user's own stays. Call before any other thread runs.
void start_toolkit_without_gl();
// Takes that request out of the environment again, so that programs started later get
// the user's setting; GTK has read it by the time the toolkit has started.
void forget_toolkit_gl_setting();
// Makes the toolkit's application object when none exists yet (also for boxes shown
// before the window).
void ensure_app();
// Message boxes for the start-up, which knows no toolkit.
startup_dialogs desktop_dialogs();
// Creates the main window and runs the main loop until the window is gone.
void run_main_window(app_state& state);

}  // namespace quillet::ui
