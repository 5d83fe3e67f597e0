// The settings screen: sounds, notifications, the check interval (also for every
// feed at once), the recent list, autoplay, starting maximised, the global hot keys,
// the save path and the podcast directory's key and secret. Leaving asks whether to save.
#pragma once

#include "core/settings/settings_form.h"
#include "ui/screen_stack.h"
#include "ui/background_job.h"

#include <wx/textctrl.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet::ui {

class keyed_list;
class main_frame;
class named_check_box;

class settings_screen : public screen {
public:
    explicit settings_screen(main_frame& frame);

    std::vector<screen_key> keys() override;
    wxWindow* first_focus() override;
    void go_back() override { save(); }

    // Tells the user which stored values the screen shows at their defaults.
    void tell_defaults_shown();
    // "Set this time on all currently added feeds."
    void set_interval_on_all();
    // "Set save path.": a folder that passes the test becomes the path saving moves to.
    void choose_save_path();
    // "Close.", Alt+S and Escape: asks, saves on Yes, leaves in either case.
    void save();
    bool busy() const { return task_.running(); }

    const std::filesystem::path& chosen_save_path() const { return chosen_save_path_; }

    named_check_box& box(int index) { return *boxes_.at(static_cast<std::size_t>(index)); }
    keyed_list& notifications() { return *notifications_; }
    keyed_list& intervals() { return *intervals_; }
    keyed_list& recent_limits() { return *recent_limits_; }
    wxTextCtrl& save_path_field() { return *save_path_field_; }
    wxTextCtrl& key_field() { return *key_field_; }
    wxTextCtrl& secret_field() { return *secret_field_; }

    // Asks for a folder; tests replace it.
    std::function<std::optional<std::filesystem::path>()> choose_folder;

private:
    void make_controls();
    settings_form form() const;
    void show_form(const settings_form& form);
    void describe_secret_fields();
    void move_store_then_finish(const std::filesystem::path& from);
    void finish_saving();

    main_frame& frame_;
    std::vector<std::string> defaults_shown_;
    std::array<named_check_box*, 9> boxes_{};
    keyed_list* notifications_ = nullptr;
    keyed_list* intervals_ = nullptr;
    keyed_list* recent_limits_ = nullptr;
    wxTextCtrl* save_path_field_ = nullptr;
    wxTextCtrl* key_field_ = nullptr;
    wxTextCtrl* secret_field_ = nullptr;
    std::filesystem::path chosen_save_path_;
    background_job task_;
};

// Opens the screen and says what it shows at the defaults.
void open_settings_screen(main_frame& frame);

}  // namespace quillet::ui
