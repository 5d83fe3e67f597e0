// The add form: a feed address and, for a protected feed, a user name and password.
// Saving checks them and adds the feed behind the progress screen; the main screen
// comes back with the feed selected, or the form with what was typed and the reason.
#pragma once

#include "ui/screen_stack.h"
#include "ui/screens/feeds/subscription_fields.h"

#include <optional>

namespace quillet::ui {

class main_frame;

class add_feed_screen : public screen {
public:
    explicit add_feed_screen(main_frame& frame);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override { return &fields_->address(); }
    void go_back() override { cancel(); }

    subscription_fields& fields() { return *fields_; }
    void save();
    void cancel();

private:
    void finished(const subscribe_result& result);

    main_frame& frame_;
    std::optional<subscription_fields> fields_;
};

}  // namespace quillet::ui
