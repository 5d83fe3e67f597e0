// The desktop's browser, file opener, clipboard and notifications. Window thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quillet::platform {

enum class open_outcome {
    opened,
    not_web_address,  // refused: only http and https reach the browser
    no_browser,       // no browser could be started
};

// Opens an http or https address in the user's browser; anything else is refused.
open_outcome open_address(const std::string& url);

// Opens an existing local file with its associated program.
bool open_file(const std::filesystem::path& path);

bool set_clipboard_text(const std::string& utf8);

// The clipboard's text, or "" when it holds none.
std::string clipboard_text();

// Shows a desktop notification with one action button (none when action_label is empty);
// on_action runs on the window thread when the user picks it. False when no notification
// service runs or when called off the window thread. Never throws.
bool notify(const std::string& title, const std::string& text, const std::string& action_label,
            std::function<void()> on_action);

}  // namespace quillet::platform
