// The pop-up menu of a link: open it in the browser or copy it; and opening a link.
#pragma once

#include <string>

namespace quillet::ui {

class main_frame;

// `text` follows "link=" in both labels; the link is the part of the label after its
// last blank.
void show_link_menu(main_frame& frame, const std::string& text);

// Opens the link in the browser, or tells the user why it was not opened.
void open_link(main_frame& frame, const std::string& url);

}  // namespace quillet::ui
