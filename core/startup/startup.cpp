/*
 * Brings the program from process start to its window. launch sets up audio, makes the app_state
 * and asks about a second copy, then run_startup does the rest in a fixed order. Settings come
 * first because they name the save path, and the hand-over comes before the feeds so that a start
 * which gives way never loads or rewrites them. Failures in settings, single feeds or the save
 * path are logged or shown and the start goes on; an exception that gets past those handlers
 * reaches launch, which returns 1.
 */
#include "core/startup/startup.h"

#include "audio/audio.h"
#include "core/builder/project_file.h"
#include "core/builder/rss_writer.h"
#include "core/exchange/feed_list_export.h"
#include "core/settings/hotkey_table.h"
#include "core/settings/settings_file.h"
#include "core/state/app_state.h"
#include "core/state/error_log.h"
#include "core/store/feed_store.h"
#include "core/text/address.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <charconv>
#include <ctime>
#include <iostream>

namespace fs = std::filesystem;

namespace quillet {

namespace {
fs::path error_log_file() { return platform::documents_dir() / "Quillet RSS Debug log.txt"; }

// Either dialog may be left empty; a warning without a handler is dropped.
void warn(const startup_dialogs& dialogs, const std::string& caption, const std::string& text) {
    if (dialogs.warn) dialogs.warn(caption, text);
}

// Takes the file only if its trimmed text is one positive decimal number: " 412\n" gives 412,
// while "412x" fails because parsing stops before the end, and "0" fails the range test. A file
// that cannot be read gives nothing.
std::optional<int> read_pid(const fs::path& pid_file) {
    std::string text;
    try {
        text = platform::read_file(pid_file);
    } catch (const platform::file_error&) {
        return std::nullopt;
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    int pid = 0;
    const auto [end, ec] = std::from_chars(text.data() + first, text.data() + last + 1, pid);
    if (ec != std::errc() || end != text.data() + last + 1 || pid <= 0) return std::nullopt;
    return pid;
}

// The folder of a running copy's pid and check files, as that copy sees it.
std::optional<fs::path> instance_folder_of(int pid, bool portable) {
    // Has to mirror the choice of dir in hand_over_to_running_copy, or the two copies would never
    // be found to share a folder.
    return portable ? platform::working_directory_of(pid) : platform::config_dir_of(pid);
}

// Compares the folders themselves, not their spelling, so a link to the same folder matches. An
// unknown folder or a failed lookup counts as different.
bool same_folder(const std::optional<fs::path>& a, const fs::path& b) {
    std::error_code ec;
    return a && fs::equivalent(*a, b, ec);
}

// A pid file counts only when it names a live copy of this program (not a reused pid)
// that runs for this user with these very instance files, so it will read the check file.
bool another_copy_runs(const fs::path& pid_file, const fs::path& folder, bool portable) {
    const auto pid = read_pid(pid_file);
    // The own pid is ruled out first: a leftover file may hold a number this process has since
    // been given, and the start would then give way to itself.
    return pid && *pid != platform::own_pid() && platform::process_alive(*pid) && platform::is_our_program(*pid) &&
           same_folder(instance_folder_of(*pid, portable), folder);
}

// True when a running copy was told to show itself and this start must end.
bool hand_over_to_running_copy(app_state& state) {
    const fs::path dir = state.run.portable ? fs::current_path() : platform::config_dir();
    state.run.pid_file = dir / "quillet rss.pid";
    state.run.check_file = dir / "quillet rss.check";
    platform::remove_abandoned_writes(dir, {state.run.pid_file.filename().string(), state.run.check_file.filename().string()});
    if (another_copy_runs(state.run.pid_file, dir, state.run.portable)) {
        // The pid file is left alone on this path, since it belongs to the running copy.
        platform::write_file_atomically(state.run.check_file, "hi");
        return true;
    }
    platform::write_file_atomically(state.run.pid_file, std::to_string(platform::own_pid()));
    return false;
}

// The files written whole into the save path beside the feed folders: builder projects,
// their RSS exports and the feed-list exports.
bool written_beside_feed_folders(std::string_view file_name) {
    return builder::is_project_file_name(file_name) || builder::is_rss_file_name(file_name) ||
           is_feed_list_export_name(file_name);
}

// Every stored feed into the table. Logins written into addresses by older versions move
// into the protected login, and the files that held them in the clear are rewritten.
void load_feed_store(app_state& state) {
    platform::remove_abandoned_writes(state.save_path(), written_beside_feed_folders);
    std::vector<std::string> rewrite;
    for (auto& record : load_feed_folders(state.save_path())) {
        const std::string stored_key = record.key;
        // Taking the login out can change record.key, so the new key is the one noted for saving.
        if (take_login_out_of_address(record)) rewrite.push_back(record.key);
        // Without its login an address may equal that of a feed already loaded; the loaded one
        // then stays and this record is dropped.
        if (record.key != stored_key && state.feeds.contains(record.key)) continue;
        state.feeds.put(std::move(record));
    }
    // Saving waits until the table is filled, because save_feed is given only a key. Each save has
    // its own handler, so one failure does not keep the others from being written.
    for (const auto& key : rewrite) {
        try {
            save_feed(state.store, key);
        } catch (const std::exception& e) {
            error_log::record("ERROR", e.what());
        }
    }
    const bool recent_changed = state.settings.update([](user_settings& s) {
        bool changed = false;
        for (auto& entry : s.recent_changes) {
            std::string clean = text::without_userinfo(entry.feed_key);
            // The comparison must come before the next line, which moves clean away. One changed
            // entry is enough to have the settings saved below.
            changed = changed || clean != entry.feed_key;
            entry.feed_key = std::move(clean);
        }
        return changed;
    });
    if (!recent_changed) return;
    try {
        save_settings(state.settings, state.run);
    } catch (const std::exception& e) {
        error_log::record("ERROR", e.what());
    }
}

void load_or_make_save_path(app_state& state, const startup_dialogs& dialogs) {
    const fs::path save_path = state.save_path();
    std::error_code ec;
    if (fs::is_directory(save_path, ec)) {
        load_feed_store(state);
        return;
    }
    // A folder made here is empty, so there is nothing to load. Success clears ec, so an error
    // left by is_directory does not set off the warning.
    fs::create_directories(save_path, ec);
    if (ec)
        warn(dialogs, "Warning",
             "The path " + save_path.string() +
                 " could not be created. Your data will not be saved. Please open up the settings of the program by "
                 "pressing alt and change your save path.");
}

// The local date, such as 2024-03-09: ten characters and the terminator, which fit in text.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &t);
    return text;
}

// A looser test than another_copy_runs: it goes by program name and user and ignores folders. A
// match may therefore be a copy with other instance files, so launch asks instead of giving way.
bool another_copy_in_process_list() {
    const std::string ours = platform::own_exe_name();
    const int own = platform::own_pid();
    for (const auto& p : platform::processes())
        if (p.pid != own && p.uid == platform::own_uid() && p.exe_name == ours) return true;
    return false;
}
}  // namespace

int run_startup(app_state& state, const startup_dialogs& dialogs, const window_entry& open_window) {
    std::error_code ec;
    // Must be known before hand_over_to_running_copy, which picks the instance folder by it.
    state.run.portable = fs::exists(fs::current_path() / kSettingsFileName, ec);
    state.run.log_file = error_log_file();
    error_log::open(state.run.log_file);  // a log that cannot be opened is skipped
    try {
        // Entries that fell back to their defaults would be lost to the next save.
        if (!load_settings(state.settings, state.run) && !keep_unreadable_settings(state.run.settings_file, today()))
            error_log::record("ERROR", "Some settings could not be used, and the settings file could not be copied.");
    } catch (const std::exception&) {
        std::string text =
            "I encountered an error while loading settings. I can still proceed, but your settings may need to be "
            "resaved by you.";
        // The warning names the copy if one was made. If none was made and the file is still
        // there, the run remembers that its content was neither read nor kept.
        if (const auto copy = keep_unreadable_settings(state.run.settings_file, today()))
            text += "\n\nThe file that could not be read was kept as " + copy->string() + ".";
        else if (fs::exists(state.run.settings_file, ec))
            state.run.settings_file_kept_unread = true;
        warn(dialogs, "Warning", text);
    }
    state.categories = read_categories();
    state.settings.update([](user_settings& s) {
        // Defaults go only into an empty list, so stored hot keys are not overwritten.
        if (!s.global_hotkeys.empty()) return;
        const hotkey_set defaults = default_hotkeys();
        s.global_hotkeys.assign(defaults.begin(), defaults.end());
    });
    if (hand_over_to_running_copy(state)) return 0;
    load_or_make_save_path(state, dialogs);
    if (state.settings.get(&user_settings::play_intro_sound)) state.sounds.play_at_volume("intro.ogg", 0.5);
    open_window(state);
    return 0;
}

void set_up_audio() { audio::init({}); }

int launch(const startup_dialogs& dialogs, const window_entry& open_window, void (*audio_setup)()) {
    try {
        try {
            audio_setup();
        } catch (const std::exception&) {
            // Before the start-up sequence opens the log: open it for this one record.
            error_log::open(error_log_file());
            // The outer handler writes the record, prints the message and returns 1.
            throw;
        }
        app_state state;
        // Without a question box the start goes on as if the answer were yes. Answering no is a
        // normal end with status 0.
        if (another_copy_in_process_list() && dialogs.ask_yes_no &&
            !dialogs.ask_yes_no("Warning!",
                                "You appear to be already running Quillet RSS. Are you sure you wish to launch another "
                                "copy?"))
            return 0;
        return run_startup(state, dialogs, open_window);
    } catch (const std::exception& e) {
        error_log::record("ERROR", e.what());
        std::cerr << "Quillet RSS could not start: " << e.what() << "\n";
        return 1;
    }
}

// Meant for the copy that opened its window: a start that handed over has the same paths set, and
// would delete the running copy's files. Empty paths mean the start never got that far, and failed
// removals are ignored.
void remove_instance_files(const app_state& state) {
    std::error_code ec;
    if (!state.run.check_file.empty()) fs::remove(state.run.check_file, ec);
    if (!state.run.pid_file.empty()) fs::remove(state.run.pid_file, ec);
}

}  // namespace quillet
