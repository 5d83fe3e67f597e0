/*
 * Passes the typed address and login through the fields' own check and hands the request to the
 * subscribe progress screen. The form stays open underneath while that runs, and the outcome comes
 * back through finished, which decides whether to leave for the main screen or stay.
 */
#include "ui/screens/feeds/add_feed_screen.h"

#include "platform/gui/a11y.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/screens/feeds/subscribe_progress_screen.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/layout.h"

namespace quillet::ui {

add_feed_screen::add_feed_screen(main_frame& frame) : screen(&frame), frame_(frame) {
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::add_feed));
    screen_row row(p);
    fields_.emplace(p, row, [this] { save(); });
    row.add(make_button(p, "Save", [this] { save(); }));
    row.add(make_button(p, "Cancel.", [this] { cancel(); }));
}

std::vector<screen_key> add_feed_screen::keys() {
    return {{wxACCEL_ALT, 'S', [this] { save(); }},
            {wxACCEL_ALT, 'B', [this] { cancel(); }}};
}

void add_feed_screen::save() {
    auto checked = fields_->check();
    // A refusal brings its own reason, and no progress screen is opened.
    if (!checked.request) return frame_.tell("Error!", wxString::FromUTF8(checked.refusal));
    start_subscribing(frame_, std::move(*checked.request), [this](const subscribe_result& r) { finished(r); });
}

void add_feed_screen::cancel() { frame_.screens().close(*this); }

void add_feed_screen::finished(const subscribe_result& result) {
    switch (result.outcome) {
        // A feed that is already there ends like a new one: result.key names the row to select in
        // either case.
        case subscribe_outcome::filed:
        case subscribe_outcome::already_subscribed:
            frame_.screens().close_to_bottom();
            return frame_.home().select_feed(result.key);
        case subscribe_outcome::failed: return fields_->address().SetFocus();
        // After a stop the form is left as it was, with no message and no change of focus here.
        case subscribe_outcome::stopped: return;
    }
}

}  // namespace quillet::ui
