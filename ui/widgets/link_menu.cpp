/*
 * Lets the user open a link or copy it. show_link_menu hands two labelled choices to the frame and
 * acts on the answer: copying goes straight to the clipboard, while opening goes through
 * open_link. That function turns the outcome of the attempt into silence or an error message.
 */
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
    // Leaving the menu without a pick does nothing.
    if (!picked) return;
    const std::string link = open_label.substr(open_label.rfind(' ') + 1);
    if (*picked == link_action::copy) platform::set_clipboard_text(link);
    else open_link(frame, link);
}

// An opener set on the frame takes the place of the platform's, and its outcome is reported the
// same way.
void open_link(main_frame& frame, const std::string& url) {
    // Only web addresses reach the browser; nothing builds a command line from a link.
    switch (frame.open_link ? frame.open_link(url) : platform::open_address(url)) {
        case platform::open_outcome::opened: return;
        case platform::open_outcome::not_web_address:
            return frame.tell("Error.", wxString::FromUTF8("The link " + url + " is not a web address and was not opened."));
        case platform::open_outcome::no_browser:
            return frame.tell("Error.",
                              wxString::FromUTF8("The link " + url + " could not be opened: no web browser could be started."));
    }
}

}  // namespace quillet::ui
