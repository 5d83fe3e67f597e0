/*
 * Brings up wxWidgets when something first needs it, shows the start-up boxes and runs the main
 * loop. Both box functions and run_main_window go through ensure_app, where app_started turns
 * later calls into a plain return. The GL request has to be in the environment before that first
 * call and is withdrawn as soon as the toolkit has tried to start.
 */
#include "ui/app.h"

#include "core/state/app_state.h"
#include "core/state/error_log.h"
#include "ui/main_frame.h"
#include "ui/widgets/message_box.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <stdexcept>

namespace quillet::ui {

namespace {
class application : public wxApp {
public:
    // Creates no window: a start-up box may need the toolkit long before run_main_window makes the
    // frame.
    bool OnInit() override { return true; }
};

bool app_started = false;

constexpr const char* kGlSetting = "GDK_GL";
bool gl_setting_ours = false;

// The toolkit's own error records go to the error log, not to boxes.
class error_log_target : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        // wx numbers its levels from the gravest up, so this keeps fatal errors and errors and
        // drops warnings and the rest.
        if (level <= wxLOG_Error) error_log::record(level == wxLOG_FatalError ? "CRITICAL" : "ERROR", msg.utf8_string());
    }
};
}  // namespace

wxString frame_title(const std::string& version, bool portable) {
    return wxString::FromUTF8("Quillet RSS Version " + version + (portable ? " running in portable mode" : "") +
                              ". By Morvane.");
}

wxLog* route_toolkit_errors() { return wxLog::SetActiveTarget(new error_log_target); }

void start_toolkit_without_gl() {
    if (std::getenv(kGlSetting)) return;
    // The flag is set only when the variable was really written, so a value of the user's own is
    // never removed later.
    gl_setting_ours = ::setenv(kGlSetting, "disable", 0) == 0;
}

void forget_toolkit_gl_setting() {
    if (gl_setting_ours) ::unsetenv(kGlSetting);
    gl_setting_ours = false;
}

void ensure_app() {
    if (app_started) return;
    wxApp::SetInstance(new application);
    // Static, so the arguments outlive this call; like those of main, the array ends with a null
    // pointer.
    static int argc = 1;
    static char name[] = "quillet-rss";
    static char* argv[] = {name, nullptr};
    const bool started = wxEntryStart(argc, argv);
    // Comes before the check below, so that the request is withdrawn even when the start failed.
    forget_toolkit_gl_setting();
    if (!started) throw std::runtime_error("The window toolkit could not start.");
    wxTheApp->CallOnInit();
    // The replaced target belongs to the caller, hence the delete.
    delete route_toolkit_errors();
    app_started = true;
}

startup_dialogs desktop_dialogs() {
    startup_dialogs dialogs;
    dialogs.warn = [](const std::string& caption, const std::string& text) {
        ensure_app();
        show_message(nullptr, wxString::FromUTF8(caption), wxString::FromUTF8(text));
    };
    dialogs.ask_yes_no = [](const std::string& caption, const std::string& text) {
        ensure_app();
        return ask_yes_no(nullptr, wxString::FromUTF8(caption), wxString::FromUTF8(text));
    };
    return dialogs;
}

void run_main_window(app_state& state) {
    ensure_app();
    auto* frame = new main_frame(state, frame_title(state.run.version, state.run.portable));
    if (state.settings.get(&user_settings::start_maximised)) frame->Maximize();
    wxTheApp->OnRun();
    wxEntryCleanup();
}

}  // namespace quillet::ui
