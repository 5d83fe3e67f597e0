// Deleting a feed, with its downloads or keeping them. The screen has only buttons, so
// plain letters are its keys.
#pragma once

#include "ui/screen_stack.h"

#include <wx/button.h>

#include <string>

namespace quillet::ui {

class main_frame;

class delete_screen : public screen {
public:
    delete_screen(main_frame& frame, std::string feed_key, const wxString& feed_label);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override { return keep_downloads_button_; }

    wxButton& delete_all_button() { return *delete_all_button_; }
    wxButton& keep_downloads_button() { return *keep_downloads_button_; }
    wxButton& back_button() { return *back_button_; }
    void delete_with_downloads();
    void delete_keeping_downloads();
    void go_back() override;

private:
    void delete_feed(bool keep_downloads);

    main_frame& frame_;
    std::string feed_key_;
    wxButton* delete_all_button_;
    wxButton* keep_downloads_button_;
    wxButton* back_button_;
};

}  // namespace quillet::ui
