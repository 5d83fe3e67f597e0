// The start-up sequence: from process start to the hand-over to the window layer.
#pragma once

#include <functional>

namespace quillet::prlrmvbt {

// Runs the start-up; `openit` is the window layer's entry. Returns the exit status.
int main(const std::function<void()>& openit);

// The launcher: sets up the audio output, asks when another copy seems to run, then main().
int rss(const std::function<void()>& openit);

// Closing removes the pid and check files.
void remove_instance_files();

}  // namespace quillet::prlrmvbt
