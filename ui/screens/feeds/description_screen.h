// The description view: one feed text as plain, read-only text, with Copy and Back.
#pragma once

#include "ui/screen_stack.h"

#include <wx/textctrl.h>

#include <string>

namespace quillet::ui {

class main_frame;

class description_screen : public screen {
public:
    // `html` is shown with its markup stripped and its links and images named.
    description_screen(main_frame& frame, const std::string& html);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override { return text_; }
    void go_back() override { close(); }

    wxTextCtrl& text_field() { return *text_; }
    void copy_text();
    void close();

private:
    main_frame& frame_;
    wxTextCtrl* text_;
};

}  // namespace quillet::ui
