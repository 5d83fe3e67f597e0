// The pop-up menu of a link: open it in the browser or copy it.
#include "platform/gui/desktop.h"
#include "window/wxe.h"

namespace quillet {

void Mywin::lc(const std::string& text) {
    show_popup(link_ids_, {"Open link in your browser. link=" + text, "Copy link to clipboard. link=" + text},
               &Mywin::lcmenu);
}

// The link travels in the label: the part after its last blank.
void Mywin::lcmenu(wxCommandEvent& event) {
    const std::string label = label_of_popup_item(event.GetId());
    if (label.empty()) return;
    const std::string link = label.substr(label.rfind(' ') + 1);
    // Only web addresses reach the browser; nothing builds a command line from a link.
    if (label.find("Open link in your browser.") != std::string::npos) {
        if (open_link) open_link(link);
        else platform::open_address(link);
    } else {
        platform::set_clipboard_text(link);
    }
}

}  // namespace quillet
