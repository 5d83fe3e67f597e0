/*
 * Builds the settings page and carries its values between the widgets, a settings_form and the
 * stored settings. The constructor reads a copy of the settings into a form and shows it; save()
 * goes the other way, checking the form before it changes any setting. If the chosen folder
 * differs from the current save path, a background job moves the store first, and the settings
 * file is written once that job is done. The same task_ also writes the feed records after an
 * interval change for all feeds, so busy() holds back the actions that must not overlap with it.
 */
#include "ui/screens/settings/settings_screen.h"

#include "core/settings/check_intervals.h"
#include "core/settings/interval_for_all.h"
#include "core/settings/save_path_change.h"
#include "core/settings/settings_file.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "platform/gui/a11y.h"
#include "ui/global_hotkeys.h"
#include "ui/main_commands.h"
#include "ui/main_frame.h"
#include "ui/widgets/keyed_list.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/named_check_box.h"

#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>

namespace fs = std::filesystem;

namespace quillet::ui {

using platform::set_accessible_name;

namespace {
// Index i here, in kBoxFields and in boxes_ means the same setting: entry 2 is "Compressed RSS
// View." and compact_item_view. A new check box needs an entry at the same place in both tables
// and a larger boxes_, because the loops run to boxes_.size() and would otherwise skip it.
const char* const kBoxLabels[] = {
    "Enable global keystrokes.",
    "Autoplay episodes when activated.",
    "Compressed RSS View.",
    "Start Maximized.",
    "Play a sound when a feed is updated and when you arrow over an unread feed.",
    "Play a sound when a feed is checked.",
    "Play the introduction sound.",
    "Play the exit sound.",
    "Play a sound for when the loading of feeds is complete.",
};
// These texts serve twice, for the visible label and for the control itself, so that what is seen
// and what a screen reader is given stay the same.
constexpr const char* kNotificationQuestion = "Send windows notification settings?";
constexpr const char* kIntervalQuestion = "How often should I check feeds updates?";
constexpr const char* kKeyLabel = "Podcast Index API key.";
constexpr const char* kSecretLabel = "Podcast Index API secret.";

// The form field of each check box, in the order of the boxes.
bool settings_form::*const kBoxFields[] = {
    &settings_form::global_hotkeys,  &settings_form::autoplay,           &settings_form::compact_item_view,
    &settings_form::start_maximised, &settings_form::feed_updated_sound, &settings_form::feed_checked_sound,
    &settings_form::intro_sound,     &settings_form::close_sound,        &settings_form::load_complete_sound,
};

std::optional<fs::path> ask_for_folder(wxWindow* parent, const fs::path& start) {
    wxDirDialog dialog(parent, "Choose a directory to store your rss data in.", wxString::FromUTF8(start.string()),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    const wxString path = dialog.GetPath();
    // An OK without a path counts as a cancel, so callers get either a non-empty path or nothing.
    if (path.empty()) return std::nullopt;
    return fs::path(path.utf8_string());
}
}  // namespace

// The order matters: make_controls() writes chosen_save_path_ into its field, and show_form()
// needs the widgets to exist. The names of defaulted values are only kept here;
// tell_defaults_shown() reports them once the screen has been opened.
settings_screen::settings_screen(main_frame& frame) : screen(&frame), frame_(frame), task_(frame) {
    chosen_save_path_ = frame_.state().save_path();
    // Reads chosen_save_path_ at the time of the call, so a second browse starts at the folder
    // picked in the first.
    choose_folder = [this] { return ask_for_folder(&frame_, chosen_save_path_); };
    make_controls();
    const form_reading reading = read_form(frame_.state().settings.copy());
    defaults_shown_ = reading.defaulted;
    show_form(reading.form);
    describe_secret_fields();
}

void settings_screen::make_controls() {
    wxPanel* p = panel();
    platform::set_accessible_name(p, menu_label(main_command::settings));
    // Groups in creation order, which is also the keyboard order: three columns side by
    // side (the check boxes, the two lists of checks, the recent list), then two rows.
    auto* screen_box = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    screen_box->Add(columns, 0, wxEXPAND);
    wxBoxSizer* group = nullptr;
    // Opens a new group and makes it the target of the add() calls that follow, through the shared
    // group pointer. Moving a start() or add() line therefore changes both the layout and the
    // keyboard order.
    const auto start = [&group](wxBoxSizer* in, int orientation, int stretch = 0) {
        group = new wxBoxSizer(orientation);
        in->Add(group, stretch, wxEXPAND);
    };
    const auto add = [&group](wxWindow* w, int stretch = 0) {
        group->Add(w, stretch, wxEXPAND | wxALIGN_LEFT | wxALL, 5);
    };
    const auto label = [&](const char* text) { add(new wxStaticText(p, wxID_ANY, text)); };
    // Above a list: as wide as its column, which the controls below it set.
    const auto column_label = [&](const char* text) {
        auto* shown = new wxStaticText(p, wxID_ANY, text);
        shorten_label(shown, 0);
        add(shown);
    };

    start(columns, wxVERTICAL);
    for (std::size_t i = 0; i < boxes_.size(); ++i) add(boxes_[i] = new named_check_box(p, kBoxLabels[i]));

    start(columns, wxVERTICAL);
    column_label(kNotificationQuestion);
    notifications_ = new keyed_list(p, kNotificationQuestion, wxSize(220, 120));
    // The form holds row numbers and not the texts, so rows must be appended in the order of the
    // choices, with none left out.
    for (const auto& text : notification_choices()) notifications_->append_row(wxString::FromUTF8(text));
    add(notifications_, 1);
    column_label(kIntervalQuestion);
    intervals_ = new keyed_list(p, kIntervalQuestion, wxSize(260, 240));
    // set_interval_on_all() uses the row number as an index into this same list of choices, so row
    // 3 has to be choice 3.
    for (const auto& choice : check_interval_choices()) intervals_->append_row(choice.text);
    add(intervals_, 1);
    // Acts on the feeds at once, without waiting for the question that save() asks.
    add(make_button(p, "Set this time on all currently added feeds.", [this] { set_interval_on_all(); }));

    start(columns, wxVERTICAL, 1);  // takes the width the other columns leave
    column_label("How many recently changed items should be stored??");
    recent_limits_ = new keyed_list(p, "How many recently changed items should be stored?", wxSize(120, 240));
    for (const long long n : recent_limit_choices()) recent_limits_->append_row(std::to_string(n));
    add(recent_limits_, 1);

    start(screen_box, wxHORIZONTAL);
    label("Save path.");
    // Read-only: only "Set save path." changes the path.
    save_path_field_ = new wxTextCtrl(p, wxID_ANY, wxString::FromUTF8(chosen_save_path_.string()), wxDefaultPosition,
                                      wxSize(400, -1), wxTE_READONLY);
    set_accessible_name(save_path_field_, "Save Path.");
    add(save_path_field_, 1);
    add(make_button(p, "Set save path.", [this] { choose_save_path(); }));

    start(screen_box, wxHORIZONTAL);
    label(kKeyLabel);
    key_field_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
    set_accessible_name(key_field_, kKeyLabel);
    add(key_field_, 1);
    label(kSecretLabel);
    secret_field_ = new wxTextCtrl(p, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1), wxTE_PASSWORD);
    set_accessible_name(secret_field_, kSecretLabel);
    add(secret_field_, 1);
    // Runs save() and not a plain close, so this button asks the same question as Alt+S and going
    // back.
    add(make_button(p, "Close.", [this] { save(); }));
    p->SetSizer(screen_box);
}

// Nothing of a stored secret is shown; the description says whether one is kept.
void settings_screen::describe_secret_fields() {
    const user_settings s = frame_.state().settings.copy();
    // Only whether a value exists goes into the tooltip. With a stored key it reads "A key is
    // stored. Leave this field empty to keep it."
    const auto describe = [](wxTextCtrl* field, bool stored, const char* what) {
        field->SetToolTip(stored ? wxString::Format("A %s is stored. Leave this field empty to keep it.", what)
                                 : wxString::Format("No %s is stored.", what));
    };
    describe(key_field_, s.posting_key.has_value(), "key");
    describe(secret_field_, s.posting_token.has_value(), "secret");
}

std::vector<screen_key> settings_screen::keys() {
    return {{wxACCEL_ALT, 'S', [this] { save(); }}};
}

wxWindow* settings_screen::first_focus() { return boxes_[0]; }

// Collects the widgets' state as it stands, without checking it; save() passes the result to
// form_problem() before using it.
settings_form settings_screen::form() const {
    settings_form f;
    // Each table entry is a pointer to a member, so i = 1 writes the state of the second box into
    // f.autoplay.
    for (std::size_t i = 0; i < boxes_.size(); ++i) f.*kBoxFields[i] = boxes_[i]->GetValue();
    f.notification_row = notifications_->current_row();
    f.interval_row = intervals_->current_row();
    f.recent_row = recent_limits_->current_row();
    f.directory_key = key_field_->GetValue().utf8_string();
    f.directory_secret = secret_field_->GetValue().utf8_string();
    return f;
}

// The reverse of form(): a field added to one has to be added to the other, or an edit is lost or
// a stored value never shown. ChangeValue sets the text without sending a text event.
void settings_screen::show_form(const settings_form& f) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->SetValue(f.*kBoxFields[i]);
    notifications_->focus_row(f.notification_row);
    intervals_->focus_row(f.interval_row);
    recent_limits_->focus_row(f.recent_row);
    key_field_->ChangeValue(wxString::FromUTF8(f.directory_key));
    secret_field_->ChangeValue(wxString::FromUTF8(f.directory_secret));
}

void settings_screen::tell_defaults_shown() {
    // Works on a copy, so defaults_shown_ stays as the constructor left it. The names found in the
    // settings file are added to it, and the user gets one message for both kinds, or none when
    // there are no names.
    std::vector<std::string> names = defaults_shown_;
    for (auto& name : unreadable_settings(frame_.state().run.settings_file)) names.push_back(std::move(name));
    if (!names.empty()) frame_.tell("Warning.", wxString::FromUTF8(defaults_notice(names)));
}

void settings_screen::set_interval_on_all() {
    if (busy()) return;
    const auto& choices = check_interval_choices();
    const int row = intervals_->current_row();
    // Without a usable row, such as -1 or one past the end, nothing happens; the test also has to
    // come before the cast is used as an index.
    if (row < 0 || static_cast<std::size_t>(row) >= choices.size()) return;
    app_state& state = frame_.state();
    // The feeds in memory change here, before the job starts; the job only writes the records of
    // the returned keys. That is why a failed write leaves the new interval in force until the
    // program closes.
    const auto keys = set_interval_on_all_feeds(state.feeds, choices[static_cast<std::size_t>(row)].seconds, epoch_seconds());
    // Shared by the work, which fills it, and the done step, which reads it, so the list lives as
    // long as either needs it.
    auto failed = std::make_shared<std::vector<std::string>>();
    task_.start(
        "interval for all",
        [&state, keys, failed](std::stop_token stop) { *failed = save_feed_records(state.store, keys, stop); },
        {.done = [this, failed] {
            if (failed->empty())
                return frame_.tell(
                    "Great!",
                    "I've set all of your feeds to the selected setting. this will take affect after the "
                    "next time they update. You can force this by going to the context menu or clicking "
                    "on the actions button.");
            frame_.tell("Error!", wxString::FromUTF8("These feeds could not be saved, so their new interval holds only "
                                                     "until the program closes: " +
                                                     list_of_names(*failed) + "."));
        }});
}

void settings_screen::choose_save_path() {
    if (busy()) return;
    const auto chosen = choose_folder();
    if (!chosen) return;
    // The test compares with the save path in use, not with a folder picked earlier on this
    // screen. A refused folder leaves the earlier choice and its field as they were.
    if (const auto refusal = save_path_refusal(frame_.state().save_path(), *chosen))
        return frame_.tell("OOPS!", wxString::FromUTF8(*refusal));
    // Only remembers the folder; the store moves when save() finds that it differs from the
    // current path.
    chosen_save_path_ = *chosen;
    save_path_field_->ChangeValue(wxString::FromUTF8(chosen_save_path_.string()));
}

void settings_screen::save() {
    // While a job runs the screen cannot be left this way, since the job's done step still uses
    // the screen and its fields.
    if (busy()) return;
    // No closes the screen and drops the edits, but an interval already set on all feeds stays
    // set.
    if (!ask_yes_no(&frame_, "Question.", "Would you like to save your changes?")) return frame_.screens().close(*this);
    const settings_form f = form();
    // A form with a problem keeps the screen open with no setting changed, so the user can correct
    // it and try again.
    if (const auto problem = form_problem(f)) return frame_.tell("Error.", wxString::FromUTF8(*problem));
    // Done ahead of the update, so that an exception here would leave the settings untouched.
    const protected_secrets secrets = protect_typed_secrets(f);
    frame_.state().settings.update([&](user_settings& s) { apply_form(f, secrets, s); });
    // Has to follow the update, so that the registration meets the new state of the global
    // keystrokes box.
    register_global_hotkeys(frame_);
    const fs::path current = frame_.state().save_path();
    // The new settings are in memory by now but not yet in the file. Both branches lead to
    // finish_saving(), the first one only after the move job has ended.
    if (chosen_save_path_ != current) return move_store_then_finish(current);
    finish_saving();
}

void settings_screen::move_store_then_finish(const fs::path& from) {
    save_path_move move{from, chosen_save_path_, false};
    // The question about episodes is asked only when there are some under the old path; otherwise
    // move_downloads stays false.
    const bool downloads = feeds_have_downloads(frame_.state().feeds, from);
    if (downloads)
        move.move_downloads = ask_yes_no(
            &frame_, "Question.",
            wxString::FromUTF8("Would you like to move your downloaded episodes to the new save path too? If you "
                               "answer No, they stay in " +
                               from.string() + "."));
    app_state& state = frame_.state();
    auto result = std::make_shared<save_path_move_result>();
    // The job gets its own copy of move, so its paths stay fixed even if chosen_save_path_
    // changes. The result is shared with the done step, which reads it after the work.
    task_.start(
        "new save path",
        [&feeds = state.feeds, &settings = state.settings, move, result](std::stop_token stop) {
            *result = move_save_path(feeds, settings, move, stop);
        },
        {.done = [this, move, result, downloads] {
            frame_.tell(result->switched ? "Success!" : "Error!",
                        wxString::FromUTF8(describe_save_path_move(move, *result, downloads)));
            // After a failed move the screen goes back to the old path. Otherwise the field would
            // show a folder that is not in use, and another save() would start the same move
            // again.
            if (!result->switched) {
                chosen_save_path_ = move.from;
                save_path_field_->ChangeValue(wxString::FromUTF8(move.from.string()));
            }
            // Runs after a failed move too, so the other settings are still written to the file.
            finish_saving();
        }});
}

// A settings file that cannot be written keeps the screen open, so Yes can be tried again.
void settings_screen::finish_saving() {
    const app_state& state = frame_.state();
    try {
        save_settings(state.settings, state.run);
    } catch (const std::exception& e) {
        return frame_.tell("Error!", wxString::FromUTF8(std::string("Your settings could not be saved: ") + e.what()));
    }
    // Comes last, as nothing here may use the screen once it is closed.
    frame_.screens().close(*this);
}

// The screen is opened first and the warning follows, so the message refers to a screen the user
// already has.
void open_settings_screen(main_frame& frame) { frame.screens().open<settings_screen>(frame).tell_defaults_shown(); }

}  // namespace quillet::ui
