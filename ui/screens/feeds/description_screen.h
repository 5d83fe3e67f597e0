// The description view: one feed text as plain, read-only text. The view of a feed's
// texts is "Information." with Copy and Back; a directory result's description is
// "Feed Description." with Close.
#pragma once

#include "ui/screen_stack.h"

#include <wx/textctrl.h>

#include <string>

namespace quillet::ui {

class main_frame;

enum class description_kind { feed_text, directory_result };

class description_screen : public screen {
public:
    // `html` is shown with its markup stripped: a feed's text with its links and images
    // named, a directory result's with its character entities decoded.
    description_screen(main_frame& frame, const std::string& html,
                       description_kind kind = description_kind::feed_text);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override { return text_; }
    void go_back() override { close(); }

    wxTextCtrl& text_field() { return *text_; }
    void copy_text();
    void close();

private:
    main_frame& frame_;
    description_kind kind_;
    wxTextCtrl* text_;
};

}  // namespace quillet::ui
