/*
 * Takes the process from launch to the window layer and removes its instance files at closing. rss
 * resets the shared state g, starts the audio and asks about processes with the same executable
 * name; main then loads the settings, settles which copy goes on, reads the feeds and calls
 * openit. The order matters: the save path comes from the settings, and g.portable decides where
 * the pid file lies. A standard exception that leaves main is logged in rss and becomes exit
 * status 1.
 */
#include "core/prlrmvbt.h"

#include "audio/audio.h"
#include "core/errorlog.h"
#include "core/wxf.h"
#include "core/wxg.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>

namespace fs = std::filesystem;

namespace quillet::prlrmvbt {

namespace {
const char* kSettingsName = "Quillet RSS Settings.dat";

void warn(const std::string& caption, const std::string& text) {
    // Without a warn hook the message is dropped and the start goes on.
    if (g.hooks.warn) g.hooks.warn(caption, text);
}

// The boxes stand for Alt, Control, Shift and Windows in that order and must agree with the
// modifiers beside them: Control+Windows goes with {false, true, false, true}. 80 is the key code
// of P.
std::vector<hotkey_entry> default_hotkeys() {
    const unsigned csw = MOD_CONTROL | MOD_SHIFT | MOD_WIN;
    const std::array<bool, 4> boxes_csw{false, true, true, true};
    return {{MOD_CONTROL | MOD_WIN, VK_UP, {false, true, false, true}},
            {csw, VK_DOWN, boxes_csw},
            {csw, VK_LEFT, boxes_csw},
            {csw, VK_RIGHT, boxes_csw},
            {csw, 80, boxes_csw}};
}

// Takes a positive decimal number with blanks around it: " 4711\n" gives 4711. An unreadable or
// blank file, "0", "-3" and a number too large for int give nothing.
std::optional<int> read_pid(const fs::path& pidfile) {
    std::string text;
    try {
        text = wxf::read_whole_file(pidfile);
    } catch (const wxf::error&) {
        return std::nullopt;
    }
    // from_chars does not skip leading blanks, so both ends are trimmed first.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    int pid = 0;
    auto [end, ec] = std::from_chars(text.data() + first, text.data() + last + 1, pid);
    // from_chars stops at the first character it cannot use without reporting an error, so the end
    // is compared too: "47x" would otherwise count as 47.
    if (ec != std::errc() || end != text.data() + last + 1 || pid <= 0) return std::nullopt;
    return pid;
}

// A pid file counts only when it names a live copy of this program (not a reused pid).
bool another_copy_runs(const fs::path& pidfile) {
    auto pid = read_pid(pidfile);
    // A stale pid file can hold the very number this process was given; without the first
    // comparison the program would hand over to itself.
    return pid && *pid != platform::own_pid() && platform::process_alive(*pid) && platform::is_our_program(*pid);
}

void load_feed_table(const fs::path& savepath) {
    std::vector<fs::path> folders;
    std::error_code ec;
    // is_directory follows symbolic links, so links to folders need a test of their own to be left
    // out.
    for (const auto& entry : fs::directory_iterator(savepath, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) folders.push_back(entry.path());
    // A directory is listed in no fixed order; sorting makes the feeds go into the table in the
    // same order at each start.
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders)
        if (auto record = wxf::load_feed_folder(folder)) g.feeds.put(std::move(*record));
}

// Step 7: true when a running copy was told to show itself and this start must end.
bool hand_over_to_running_copy() {
    const fs::path dir = g.portable ? fs::current_path() : platform::config_dir();
    g.pidfile = dir / "quillet rss.pid";
    g.checkfile = dir / "quillet rss.check";
    if (another_copy_runs(g.pidfile)) {
        // The pid file stays untouched here, because it still names the copy that goes on running.
        wxf::write_whole_file(g.checkfile, "hi");
        return true;
    }
    // Reached only when no live copy was found, so a pid left by an ended run is overwritten with
    // ours.
    wxf::write_whole_file(g.pidfile, std::to_string(platform::own_pid()));
    return false;
}

void prepare_savepath() {
    const fs::path savepath = g.setting(&settings::savepath);
    std::error_code ec;
    // Only a folder that is already there is read; one created below has no feeds to load.
    if (fs::is_directory(savepath, ec)) {
        load_feed_table(savepath);
        return;
    }
    fs::create_directories(savepath, ec);
    if (ec)
        warn("Warning", "The path " + savepath.string() +
                            " could not be created. Your data will not be saved. Please open up the settings of the "
                            "program by pressing alt and change your save path.");
}
}  // namespace

int main(const std::function<void()>& openit) {
    std::error_code ec;
    // The settings file in the working directory makes this a portable start; a lookup that fails
    // counts as not portable.
    g.portable = fs::exists(fs::current_path() / kSettingsName, ec) ? 1 : 0;
    g.debug = platform::documents_dir() / "Quillet RSS Debug log.txt";
    errorlog::open(g.debug);  // a log that cannot be opened is skipped
    try {
        wxf::load_settings();
    } catch (const std::exception&) {
        warn("Warning",
             "I encountered an error while loading settings. I can still proceed, but your settings may need to be "
             "resaved by you.");
    }
    wxf::cat();
    g.with_settings([](settings& s) {
        // Only an empty list gets the defaults; a shorter or unusual one stays as it was loaded.
        if (s.gkeys.empty()) s.gkeys = default_hotkeys();
    });
    // This comes before the feeds are read and the window opens, so a start that hands over ends
    // early, with status 0.
    if (hand_over_to_running_copy()) return 0;
    prepare_savepath();
    if (g.setting(&settings::play_intro)) g.play2("intro.ogg", 0.5);
    openit();
    return 0;
}

int rss(const std::function<void()>& openit) {
    try {
        g.reset_defaults();
        audio::init({});
        const std::string ours = platform::own_exe_name();
        const int own = platform::own_pid();
        for (const auto& p : platform::processes()) {
            // The process list contains this process too, which must not count as another copy.
            if (p.pid == own || p.exe_name != ours) continue;
            if (g.hooks.ask_yes_no &&
                !g.hooks.ask_yes_no("Warning!",
                                    "You appear to be already running Quillet RSS. Are you sure you wish to launch "
                                    "another copy?"))
                return 0;
            // One question is enough, however many copies run.
            break;
        }
        return main(openit);
    } catch (const std::exception& e) {
        errorlog::record("ERROR", e.what());
        std::cerr << "Quillet RSS could not start: " << e.what() << "\n";
        return 1;
    }
}

void remove_instance_files() {
    std::error_code ec;
    // An empty path means there is no file to remove; a removal that fails is ignored, so closing
    // goes on.
    if (!g.checkfile.empty()) fs::remove(g.checkfile, ec);
    if (!g.pidfile.empty()) fs::remove(g.pidfile, ec);
}

}  // namespace quillet::prlrmvbt
