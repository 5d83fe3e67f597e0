// Runs the real start-up as its own process for the single-instance tests.
// argv[1] answers the "already running" question ("yes" or "no"). The window
// stands in as a line "WINDOW" and stays until a file "stop" appears in the working directory.
#include "core/startup/startup.h"
#include "core/state/app_state.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace quillet;

int main(int argc, char** argv) {
    const bool yes = argc > 1 && std::string(argv[1]) == "yes";
    startup_dialogs dialogs;
    dialogs.warn = [](const std::string& caption, const std::string& text) {
        std::printf("WARN %s|%s\n", caption.c_str(), text.c_str());
        std::fflush(stdout);
    };
    dialogs.ask_yes_no = [yes](const std::string& caption, const std::string& text) {
        std::printf("ASK %s|%s\n", caption.c_str(), text.c_str());
        std::fflush(stdout);
        return yes;
    };
    return launch(dialogs, [](app_state& state) {
        std::printf("WINDOW %zu feeds\n", state.feeds.size());
        std::fflush(stdout);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists("stop") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        remove_instance_files(state);
    });
}
