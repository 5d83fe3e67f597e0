#include "ui/main_frame.h"

#include "core/engine/cached_feed_loader.h"
#include "core/exchange/store_upgrade.h"
#include "core/settings/settings_file.h"
#include "core/startup/startup.h"
#include "core/state/app_state.h"
#include "platform/gui/a11y.h"
#include "platform/gui/desktop.h"
#include "platform/paths.h"
#include "ui/global_hotkeys.h"
#include "ui/heartbeat.h"
#include "ui/main_commands.h"
#include "ui/screens/downloads/archive_session.h"
#include "ui/screens/exchange/store_upgrade_screen.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/player/player_session.h"
#include "ui/screens/updater/update_checker.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/popup_menu.h"
#include "ui/widgets/text_prompt.h"
#include "ui/widgets/tray_icon.h"

#include <wx/app.h>

#include <chrono>
#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace quillet::ui {

namespace {
// The end of a desktop session (SIGTERM) or of the terminal (SIGHUP) closes the program
// as the close box does, settings saved. wx's own handler only wakes the event loop,
// which then calls this on the window thread.
void close_on_signal(int) {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<main_frame*>(window)) frame->Close(true);
}
}  // namespace

main_frame::main_frame(app_state& state, const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(350, 250)), state_(state) {
    SetName("Quillet RSS.");
    // The theme paints the background, as it would after an unhandled erase, without a
    // drawing context that asks GTK and the X server for the frame's colours and font
    // at every repaint.
    SetBackgroundStyle(wxBG_STYLE_SYSTEM);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { guarded([&] { on_close(event); }); });
    tray_ = std::make_unique<tray_icon>(this);
    hotkeys_ = std::make_unique<player_hotkeys>(*this);
    // Told once the window is up: a box before it would have no window to belong to.
    if (const auto missing = hotkeys_->register_from_settings(); !missing.empty())
        CallAfter([this, missing] { tell("Warning.", wxString::FromUTF8(hotkeys_missing_message(missing))); });
    menu_bar_ = make_menu_bar();
    screens_ = std::make_unique<screen_stack>(*this, [this](bool shown) {
        if ((GetMenuBar() != nullptr) != shown) SetMenuBar(shown ? menu_bar_ : nullptr);
    });
    heartbeat_ = std::make_unique<heartbeat>(*this);
    for (const int signal : {SIGTERM, SIGHUP}) wxTheApp->SetSignalHandler(signal, close_on_signal);
    // Records of older versions are upgraded before anything uses them.
    if (needs_store_upgrade(state_)) screens_->open<store_upgrade_screen>(*this, [this] { open_main_screen(); });
    else open_main_screen();
}

void main_frame::open_main_screen() {
    updates_ = update_checker::start(*this);
    home_ = &screens_->open<main_screen>(*this);
    heartbeat_->start();
    start_cached_feed_loader(state_.checks, state_.feeds_left_to_load);
}

main_frame::~main_frame() {
    heartbeat_->stop();
    if (menu_bar_ != GetMenuBar()) delete menu_bar_;  // kept off the frame by another screen
    if (tray_) tray_->RemoveIcon();
}

player_session& main_frame::player() {
    if (!player_) player_ = std::make_unique<player_session>(*this);
    return *player_;
}

archive_session& main_frame::archive() {
    if (!archive_) archive_ = std::make_unique<archive_session>(*this);
    return *archive_;
}

void main_frame::tell(const wxString& caption, const wxString& text) { show_message(this, caption, text); }

std::optional<std::string> main_frame::ask(const wxString& prompt, const wxString& default_value) {
    return ask_text(this, prompt, default_value);
}

void main_frame::guarded(const std::function<void()>& body) { run_guarded(this, body); }

int main_frame::show_popup(const wxString& name, const std::vector<std::string>& labels) {
    return pick_label(name, labels, pick_from_menu);
}

wxMenuBar* main_frame::make_menu_bar() {
    auto* bar = new wxMenuBar;
    for (const auto& group : main_menus()) {
        auto* items = new wxMenu;
        for (const auto& entry : group.entries) {
            const int id = wxWindow::NewControlId();
            wxMenuItem* item = items->Append(id, wxString::FromUTF8(entry.label));
            // Shown only: the screen's own keys serve it, so a key never runs a command twice.
            if (const main_key* key = key_of(entry.command)) platform::show_key_beside(item, key->flags, key->key);
            Bind(wxEVT_MENU, [this, command = entry.command](wxCommandEvent&) {
                guarded([&] { home().run(command); });
            }, id);
        }
        bar->Append(items, wxString::FromUTF8(group.title));
    }
    return bar;
}

void main_frame::hide_window() {
    // Without a tray nothing could bring a hidden window back.
    if (wxTaskBarIcon::IsAvailable()) Hide();
    else Iconize(true);
}

void main_frame::show_again() {
    Iconize(false);
    Show();
    Raise();
    Layout();
    Refresh();
}

void main_frame::open_read_me() {
    if (const auto readme = platform::find_data_file("readme.txt")) platform::open_file(*readme);
}

// ---- closing

void main_frame::close_program(int exit_status, const std::function<void()>& before_exit) {
    shut_down(exit_status, before_exit);
}

bool main_frame::save_path_ready() {
    const fs::path save_path = state_.save_path();
    std::error_code ec;
    fs::create_directories(save_path, ec);
    if (fs::is_directory(save_path, ec)) return true;
    return ask_yes_no(this, "Critical Error!",
                      wxString::FromUTF8("The path " + save_path.string() +
                                         " could not be created. Your data is not being saved.\n\n"
                                         "Would you like to close without saving?"));
}

// Settings are written before anything else is undone, so a failed write can still
// leave the program running as it was.
bool main_frame::save_settings_or_ask() {
    try {
        save_settings(state_.settings, state_.run);
        return true;
    } catch (const std::exception& e) {
        return ask_yes_no(this, "Error!",
                          wxString::FromUTF8(std::string("Your settings could not be saved: ") + e.what() +
                                             "\n\nWould you like to close without saving them?"));
    }
}

void main_frame::on_close(wxCloseEvent& event) {
    // Before the main screen only the store upgrade runs; it ends the wait itself.
    if (!home_ && event.CanVeto()) {
        event.Veto();
        return tell("Warning.", "Your feeds are being upgraded. Please wait until that has finished.");
    }
    if (!shut_down(0, {}) && event.CanVeto()) event.Veto();
}

bool main_frame::shut_down(int exit_status, const std::function<void()>& before_exit) {
    // The episode playing is filed where it stands before the settings are written.
    if (player_) player_->file_resume_point();
    if (!save_path_ready() || !save_settings_or_ask()) return false;
    remove_instance_files(state_);
    if (tray_) {
        tray_->RemoveIcon();
        tray_.reset();
    }
    heartbeat_->stop();
    if (archive_) archive_->stop_reporting();
    Hide();
    if (state_.settings.get(&user_settings::play_close_sound)) {
        state_.sounds.play_cue("close.ogg");
        // A sound that never ends must not keep the process alive.
        state_.sounds.wait_for_cue(std::chrono::seconds(10));
    }
    // Checks still running are asked to stop and given a moment; nothing they write is torn.
    state_.checks.stop();
    state_.workers.request_stop();
    state_.workers.wait_until_idle(std::chrono::seconds(2));
    const auto exit = exit_process;  // the frame is gone once Destroy has run
    Destroy();
    if (before_exit) before_exit();
    exit(exit_status);
    return true;
}

}  // namespace quillet::ui
