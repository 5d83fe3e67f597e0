// The main frame: construction, screen switching and closing.
#include "audio/audio.h"
#include "core/errorlog.h"
#include "core/prlrmvbt.h"
#include "core/wxf.h"
#include "platform/gui/desktop.h"
#include "platform/paths.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace quillet {

Mywin::Mywin(const wxString& title) : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(350, 250)) {
    SetName("Quillet RSS.");
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { guarded([&] { closeme(event); }); });
    taskbaricon = std::make_unique<taskbar>(this);
    mainscreen();
}

Mywin::~Mywin() {
    if (time_timer) time_timer->Stop();
    if (menub && menub != GetMenuBar()) delete menub;  // kept off the frame by another screen
    if (taskbaricon) taskbaricon->RemoveIcon();
}

void Mywin::guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        tell("Error!", wxString::FromUTF8(e.what()));
    } catch (...) {
        tell("Error!", "Something went wrong.");
    }
}

void Mywin::tell(const wxString& caption, const wxString& text) {
    try {
        wxMessageBox(text, caption, wxOK | wxICON_INFORMATION, this);
    } catch (...) {
        errorlog::record("ERROR", text.utf8_string());
    }
}

void Mywin::bind_command(int id, command cmd) {
    Bind(wxEVT_MENU, [this, cmd](wxCommandEvent& event) { guarded([&] { (this->*cmd)(event); }); }, id);
}

void Mywin::not_available(wxCommandEvent&) { tell_not_available(); }

void Mywin::tell_not_available() { tell("Not available.", "This function is not available yet."); }

// ---- screen switching

void Mywin::showpanel(wxPanel* shown) {
    shown->Show();
    shown->Fit();
    shown->Layout();
    shown->Update();
    // Sized from the panel's own need: once shown, the frame stretches its panel to fill it.
    SetClientSize(shown->GetBestSize());
    Show();
    Update();
    Refresh();
    Center();
    if (shown != ppeir) SetMenuBar(nullptr);  // kept in menub for the way back
}

void Mywin::tomain(wxCommandEvent&) {
    if (panel2) {
        panel2->Destroy();
        panel2 = nullptr;
    }
    panel->Show();
    mkb();
    fillfeeds();
    feeds->SetFocus();
    time_timer->Start(1000);
    Refresh();
}

// ---- small commands

void Mywin::endit(wxCommandEvent&) {
    wxCloseEvent event(wxEVT_CLOSE_WINDOW, GetId());
    closeme(event);
}

void Mywin::help(wxCommandEvent&) {
    if (auto readme = platform::find_data_file("readme.txt")) platform::open_file(*readme);
}

void Mywin::hide_screen(wxCommandEvent&) {
    // Without a tray nothing could bring a hidden window back.
    if (wxTaskBarIcon::IsAvailable()) Hide();
    else Iconize(true);
}

void Mywin::show_again() {
    Iconize(false);
    Show();
    Raise();
    Layout();
    Refresh();
}

// ---- closing

// Settings are written before anything else is undone, so a failed write can still
// leave the program running as it was.
bool Mywin::save_settings_or_ask() {
    try {
        wxf::savesettings_real(g.settingspath);
        return true;
    } catch (const std::exception& e) {
        return wxMessageBox(wxString::FromUTF8(std::string("Your settings could not be saved: ") + e.what() +
                                               "\n\nWould you like to close without saving them?"),
                            "Error!", wxYES_NO | wxICON_INFORMATION, this) == wxYES;
    }
}

void Mywin::wait_for_close_sound() {
    if (!g.setting(&settings::play_outrow)) return;
    auto sound = wxe::play_sound("close.ogg");
    // A sound that never ends must not keep the process alive.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sound && sound->playing() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void Mywin::closeme(wxCloseEvent& event) {
    const fs::path savepath = g.setting(&settings::savepath);
    std::error_code ec;
    fs::create_directories(savepath, ec);
    if (!fs::is_directory(savepath, ec)) {
        const wxString text = wxString::FromUTF8("The path " + savepath.string() +
                                                 " could not be created. Your data is not being saved.\n\n"
                                                 "Would you like to close without saving?");
        if (wxMessageBox(text, "Critical Error!", wxYES_NO | wxICON_INFORMATION, this) != wxYES) {
            if (event.CanVeto()) event.Veto();
            return;
        }
    }
    if (!save_settings_or_ask()) {
        if (event.CanVeto()) event.Veto();
        return;
    }
    prlrmvbt::remove_instance_files();
    if (taskbaricon) {
        taskbaricon->RemoveIcon();
        taskbaricon.reset();
    }
    if (time_timer) time_timer->Stop();
    Hide();
    wait_for_close_sound();
    const auto exit = exit_process;  // the frame is gone once Destroy has run
    Destroy();
    // Running checks are abandoned; nothing may run static destructors under them.
    exit(0);
}

}  // namespace quillet
