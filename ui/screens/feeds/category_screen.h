// Category assignment: puts one feed into a category in use, a built-in one or a new one.
#pragma once

#include "ui/screen_stack.h"

#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;

class category_screen : public screen {
public:
    category_screen(main_frame& frame, std::string feed_key);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;
    void go_back() override { cancel(); }

    keyed_list& categories() { return *list_; }
    wxTextCtrl& new_name_field() { return *new_name_; }
    // Moves to the row for a new category and into its name field.
    void start_new_category();
    void save();
    void cancel();

private:
    main_frame& frame_;
    std::string feed_key_;
    std::vector<std::string> rows_;
    keyed_list* list_;
    wxTextCtrl* new_name_;
};

}  // namespace quillet::ui
