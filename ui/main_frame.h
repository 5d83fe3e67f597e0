// The one main window: its screens, menu bar, tray icon and heartbeat, the boxes and
// questions every screen uses, and closing the program.
#pragma once

#include "platform/gui/desktop.h"
#include "ui/screen_stack.h"

#include <wx/frame.h>
#include <wx/menu.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet {
class app_state;
}

namespace quillet::ui {

class archive_session;
class heartbeat;
struct episode;
enum class episode_action;
class main_screen;
class player_session;
class player_hotkeys;
class tray_icon;
class update_checker;

class main_frame : public wxFrame {
public:
    main_frame(app_state& state, const wxString& title);
    ~main_frame() override;

    app_state& state() { return state_; }
    screen_stack& screens() { return *screens_; }
    main_screen& home() { return *home_; }
    heartbeat& pulse() { return *heartbeat_; }
    player_hotkeys& hotkeys() { return *hotkeys_; }
    wxMenuBar* menu_bar() const { return menu_bar_; }
    bool has_tray_icon() const { return tray_ != nullptr; }
    // The check for a newer version; null when this build has no maker's site.
    update_checker* updates() { return updates_.get(); }
    // The podcast player; closing files where its episode stands.
    player_session& player();
    // The whole-archive download, running or not.
    archive_session& archive();

    // A message box with an OK button and the information icon.
    void tell(const wxString& caption, const wxString& text);
    // The text the user typed, or nothing when the question was cancelled.
    std::optional<std::string> ask(const wxString& prompt, const wxString& default_value = {});
    // Runs a handler body so that no exception leaves it; the user is told what went wrong.
    void guarded(const std::function<void()>& body);

    // A pop-up menu of these labels, announced by its name; the value of the one chosen,
    // nothing when none was.
    template <class T>
    std::optional<T> choose(const wxString& name, const std::vector<std::pair<std::string, T>>& choices) {
        const int picked = show_popup(name, labels_of(choices));
        if (picked < 0 || static_cast<std::size_t>(picked) >= choices.size()) return std::nullopt;
        return choices[static_cast<std::size_t>(picked)].second;
    }

    // Saves, removes the instance files, stops the workers, runs `before_exit` and ends
    // the process with `exit_status`; stays open when the user would rather not close
    // without saving.
    void close_program(int exit_status = 0, const std::function<void()>& before_exit = {});
    // Hides the window to the tray, or minimises it where the desktop has none.
    void hide_window();
    // Brings the hidden or minimised window back (a second start asked for it).
    void show_again();
    void open_read_me();

    // Ends the process once closing has written everything; tests replace it.
    std::function<void(int)> exit_process = [](int status) { std::_Exit(status); };
    // Shows a pop-up menu and answers the identifier of the item picked, or
    // wxID_NONE. Tests replace it.
    std::function<int(wxMenu&)> pick_from_menu = [this](wxMenu& menu) {
        return GetPopupMenuSelectionFromUser(menu);
    };
    // Hands a link to the browser; empty means the desktop's browser. Tests replace it.
    std::function<platform::open_outcome(const std::string&)> open_link;
    // Takes the episode actions instead of the player when set; tests see what reaches it.
    std::function<void(episode_action, const episode&)> take_episode_action;

private:
    template <class T>
    static std::vector<std::string> labels_of(const std::vector<std::pair<std::string, T>>& choices) {
        std::vector<std::string> labels;
        for (const auto& c : choices) labels.push_back(c.first);
        return labels;
    }
    // The position of the label picked, or -1.
    int show_popup(const wxString& name, const std::vector<std::string>& labels);
    wxMenuBar* make_menu_bar();
    // The main screen, its heartbeat, the cached-feed loader and the update check.
    void open_main_screen();
    void on_close(wxCloseEvent& event);
    // False when the user chose to stay; otherwise the process ends (unless a test
    // replaced exit_process).
    bool shut_down(int exit_status, const std::function<void()>& before_exit);
    bool save_path_ready();
    bool save_settings_or_ask();

    app_state& state_;
    wxMenuBar* menu_bar_ = nullptr;
    std::unique_ptr<tray_icon> tray_;
    std::unique_ptr<player_session> player_;  // before the screens, which use it
    std::unique_ptr<archive_session> archive_;  // likewise
    std::unique_ptr<screen_stack> screens_;
    main_screen* home_ = nullptr;
    std::unique_ptr<heartbeat> heartbeat_;
    std::unique_ptr<update_checker> updates_;
    std::unique_ptr<player_hotkeys> hotkeys_;
};

}  // namespace quillet::ui
