// The feedback screen, which sends a report to the maker's server, and the link to
// the maker's web site. A build without a maker's site says so instead.
#pragma once

#include "core/settings/feedback.h"
#include "ui/screen_stack.h"
#include "ui/background_job.h"

#include <wx/textctrl.h>

#include <string>

namespace quillet::ui {

class main_frame;

class feedback_screen : public screen {
public:
    // `site`: the maker's server, without a trailing "/".
    feedback_screen(main_frame& frame, std::string site);

    // Escape leaves without sending.
    wxWindow* first_focus() override;

    // "Send!": checks the fields, then sends off the window thread; the screen is left
    // once the server has taken the report.
    void send();
    // "cancel." and Escape; a report on its way is stopped.
    void go_back() override;
    bool sending() const { return task_.running(); }

    wxTextCtrl& name_field() { return *name_; }
    wxTextCtrl& email_field() { return *email_; }
    wxTextCtrl& report_field() { return *report_; }

private:
    main_frame& frame_;
    std::string site_;
    wxTextCtrl* name_;
    wxTextCtrl* email_;
    wxTextCtrl* report_;
    background_job task_;
};

void open_feedback_screen(main_frame& frame);
// Opens the maker's home page in the browser.
void open_maker_site(main_frame& frame);

}  // namespace quillet::ui
