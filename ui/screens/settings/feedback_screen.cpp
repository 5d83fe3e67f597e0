/*
 * Builds the form for a report to the maker and sends it in the background, or says that no site
 * is configured. Sending copies the fields, checks them, builds the address and gives it to the
 * task; the result comes back through a shared outcome that the ending reads. Success closes the
 * screen, while a refusal or a failure leaves it open with the text still in it.
 */
#include "ui/screens/settings/feedback_screen.h"

#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/link_menu.h"

#include <wx/stattext.h>

#include <memory>

namespace quillet::ui {

using platform::set_accessible_name;

namespace {
constexpr const char* kNoMakerSite = "This build of Quillet RSS has no maker's site configured.";
}

feedback_screen::feedback_screen(main_frame& frame, std::string site)
    : screen(&frame), frame_(frame), site_(std::move(site)), task_(frame) {
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::feedback));
    screen_row row(p);
    // Adds a label and its text box to the row and returns the box. The accessible name is passed
    // separately because it can differ from the visible label, as it does for the email address.
    const auto field = [&](const char* label, const char* name, long style) {
        row.add(new wxStaticText(p, wxID_ANY, label));
        auto* text = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(180, -1), style);
        set_accessible_name(text, name);
        row.add(text);
        return text;
    };
    name_ = field("Your Name.", "Your Name.", 0);
    email_ = field("Your Email Address.", "Your email address.", 0);
    report_ = field("Please enter your bug report or suggestion now.",
                    "Please enter your bug report or suggestion now.", wxTE_MULTILINE);
    report_->SetMinSize(wxSize(260, 160));
    row.add(make_button(p, "Send!", [this] { send(); }));
    row.add(make_button(p, "cancel.", [this] { go_back(); }));
}


wxWindow* feedback_screen::first_focus() { return name_; }

void feedback_screen::send() {
    // A second press while a report is on its way does nothing, so the same report is not sent
    // twice.
    if (sending()) return;
    const feedback_report report{name_->GetValue().utf8_string(), email_->GetValue().utf8_string(),
                                 report_->GetValue().utf8_string()};
    // A refused report never reaches the worker; the user sees the reason and can correct the
    // fields.
    if (const auto refusal = feedback_refusal(report)) return frame_.tell("Error.", wxString::FromUTF8(*refusal));
    const std::string address = feedback_address(site_, report, frame_.state().run.version);
    // Shared by the worker, which fills it, and the ending, which reads it. The worker's function
    // captures this and the address by value, and nothing of the screen.
    auto outcome = std::make_shared<feedback_outcome>();
    task_.start(
        "feedback", [address, outcome](std::stop_token stop) { *outcome = send_feedback(address, stop); },
        {.done = [this, outcome] {
            if (!outcome->delivered)
                return frame_.tell("Error.",
                                   wxString::FromUTF8("Your feedback could not be sent. " + outcome->problem));
            frame_.tell("Success!", "thank you! Your feedback has been sent!");
            go_back();
        }});
}

void feedback_screen::go_back() { frame_.screens().close(*this); }

void open_feedback_screen(main_frame& frame) {
    const std::string site = maker_site();
    // Checked before the screen opens, so the user does not fill in a form that has nowhere to go.
    if (site.empty())
        return frame.tell("Not available.", wxString(kNoMakerSite) + " There is nowhere to send a report.");
    frame.screens().open<feedback_screen>(frame, site);
}

void open_maker_site(main_frame& frame) {
    const auto page = maker_home_page();
    // Asks for the home page itself and not for the server's address, so this check is separate
    // from the one for feedback.
    if (!page) return frame.tell("Not available.", kNoMakerSite);
    open_link(frame, *page);
}

}  // namespace quillet::ui
