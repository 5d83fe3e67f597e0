// The check-interval screen: how often one feed is checked.
#pragma once

#include "ui/screen_stack.h"

#include <string>

namespace quillet::ui {

class keyed_list;
class main_frame;

class interval_screen : public screen {
public:
    interval_screen(main_frame& frame, std::string feed_key);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;
    void go_back() override { cancel(); }

    keyed_list& intervals() { return *list_; }
    // Stores the interval under the list's cursor, at once, so it survives a restart.
    void save();
    void cancel();

private:
    main_frame& frame_;
    std::string feed_key_;
    keyed_list* list_;
};

}  // namespace quillet::ui
