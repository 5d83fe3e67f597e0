// What the discovery screens do with a found feed's address: subscribe to it behind
// the add-feed progress screen, or fetch it and show its feed information. Addresses
// from outside are checked first; one the program would not fetch is refused with
// the reason, and nothing starts.
#pragma once

#include <functional>
#include <string>

namespace quillet::ui {

class main_frame;

// `back` runs once the progress screen has closed and the screen that asked is on top again.
void subscribe_to_result(main_frame& frame, const std::string& address, std::function<void()> back);
void show_result_information(main_frame& frame, const std::string& address);

}  // namespace quillet::ui
