// The start of the program: from the process start to the hand-over to the window.
#pragma once

#include <functional>
#include <string>

namespace quillet {

class app_state;

// The boxes the start may show before any window exists; the window layer supplies them.
struct startup_dialogs {
    std::function<void(const std::string& caption, const std::string& text)> warn;
    std::function<bool(const std::string& caption, const std::string& text)> ask_yes_no;
};

// Runs the window until it closes.
using window_entry = std::function<void(app_state&)>;

// Sets up the audio layer; throws when it cannot.
void set_up_audio();

// Sets up audio, makes the run's state, asks when another copy seems to run, then
// runs the start-up sequence. Returns the exit status: 1 when audio cannot be set up,
// which is told on stderr and in the error log.
int launch(const startup_dialogs& dialogs, const window_entry& open_window,
           void (*audio_setup)() = set_up_audio);

// Portable mode, the error log, the settings, the categories, the default hot keys,
// the single-instance hand-over, the feed store and the introduction sound, then the
// window. Returns the exit status; 0 also when a running copy took over.
int run_startup(app_state& state, const startup_dialogs& dialogs, const window_entry& open_window);

// Closing removes the pid and check files.
void remove_instance_files(const app_state& state);

}  // namespace quillet
