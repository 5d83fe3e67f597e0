/*
 * Turns typed lines into an import of feeds. Saving reads the whole text into a list of entries,
 * tells the user what was found and hands the entries to the import. When no entry comes out, the
 * screen stays open with its text untouched, so the user can correct it.
 */
#include "ui/screens/exchange/add_several_screen.h"

#include "core/exchange/import_list.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/screens/exchange/import_progress_screen.h"
#include "ui/screens/main/feed_actions.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

#include <wx/stattext.h>

namespace quillet::ui {

add_several_screen::add_several_screen(main_frame& frame) : screen(&frame), frame_(frame) {
    wxPanel* p = panel();
    platform::set_accessible_name(p, label_of(feed_action::add_several_feeds));
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Feed URL's."), 0);
    addresses_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(800, 800), wxTE_MULTILINE);
    platform::set_accessible_name(addresses_, "Feed URL's.");
    row.add(addresses_);
    row.add(make_button(p, "Save", [this] { save(); }));
    row.add(make_button(p, "Cancel.", [this] { cancel(); }));
}

std::vector<screen_key> add_several_screen::keys() {
    return {{wxACCEL_ALT, 'S', [this] { save(); }},
            {wxACCEL_ALT, 'B', [this] { cancel(); }}};
}

void add_several_screen::save() {
    const import_list list = addresses_from_lines(addresses_->GetValue().utf8_string());
    if (list.entries.empty())
        return frame_.tell("Error!", shown_text(nothing_to_import_message("No valid URL's have been entered.", list)));
    frame_.tell("Information.", shown_text(found_in_lines_message(list)));
    // Passing `this` puts the progress screen in the place of this one instead of on top of it, so
    // no member may be used after this call.
    start_import(frame_, list.entries, this);
}

void add_several_screen::cancel() { frame_.screens().close(*this); }

}  // namespace quillet::ui
