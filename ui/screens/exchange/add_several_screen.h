// Adding several feeds at once: one address a line, imported behind the import
// progress screen. Feeds added this way have no login.
#pragma once

#include "ui/screen_stack.h"

#include <wx/textctrl.h>

namespace quillet::ui {

class main_frame;

class add_several_screen : public screen {
public:
    explicit add_several_screen(main_frame& frame);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override { return addresses_; }
    void go_back() override { cancel(); }

    wxTextCtrl& addresses() { return *addresses_; }
    // Imports the lines that are addresses; with none, says so and stays.
    void save();
    void cancel();

private:
    main_frame& frame_;
    wxTextCtrl* addresses_;
};

}  // namespace quillet::ui
