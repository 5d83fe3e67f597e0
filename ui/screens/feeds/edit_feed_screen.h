// The edit screen: a feed's status in words, and its address and login to change.
// Saving fetches the feed at the address typed and points the feed's record at it,
// keeping its name, folder and settings.
#pragma once

#include "ui/screen_stack.h"
#include "ui/screens/feeds/subscription_fields.h"

#include <optional>
#include <string>

namespace quillet::ui {

class main_frame;

class edit_feed_screen : public screen {
public:
    edit_feed_screen(main_frame& frame, std::string feed_key);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override { return &fields_->address(); }
    void go_back() override { cancel(); }

    wxTextCtrl& status_field() { return *status_; }
    subscription_fields& fields() { return *fields_; }
    void save();
    void cancel();

private:
    void finished(const subscribe_result& result);

    main_frame& frame_;
    std::string feed_key_;
    wxTextCtrl* status_;
    std::optional<subscription_fields> fields_;
};

// Opens the edit screen of a feed; tells the user when the feed has been deleted.
void open_edit_feed(main_frame& frame, const std::string& feed_key);

}  // namespace quillet::ui
