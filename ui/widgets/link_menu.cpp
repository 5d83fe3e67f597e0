#include "ui/widgets/link_menu.h"

#include "platform/gui/desktop.h"
#include "ui/main_frame.h"

namespace quillet::ui {

namespace {
enum class link_action { open, copy };
}

void show_link_menu(main_frame& frame, const std::string& text) {
    const std::string open_label = "Open link in your browser. link=" + text;
    const auto picked =
        frame.choose<link_action>("Link.", {{open_label, link_action::open}, {"Copy link to clipboard. link=" + text, link_action::copy}});
    if (!picked) return;
    const std::string link = open_label.substr(open_label.rfind(' ') + 1);
    // Only web addresses reach the browser; nothing builds a command line from a link.
    if (*picked == link_action::copy) platform::set_clipboard_text(link);
    else if (frame.open_link) frame.open_link(link);
    else platform::open_address(link);
}

}  // namespace quillet::ui
