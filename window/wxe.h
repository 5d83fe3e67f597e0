// The window layer: the main frame `Mywin`, the controls every screen shares and
// the module functions around them. Mywin's methods are defined per feature in the
// folders beside this file (shell/ holds the frame, the main screen and the heartbeat).
#pragma once

#include "core/wxg.h"

#include <wx/accel.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class wxBoxSizer;
class wxLog;
class wxButton;
class wxMenu;
class wxMenuBar;
class wxPanel;

namespace quillet {

class feed_tree;

// A repeating timer: starting it while it runs changes neither its count nor its interval.
class Timer : public wxTimer {
public:
    using wxTimer::wxTimer;
    bool Start(int milliseconds = -1, bool oneShot = wxTIMER_CONTINUOUS) override;
};

// The one-line text question behind Mywin::ask. The prompt is its caption, the label
// above the field and the field's accessible name at once.
class mkm : public wxDialog {
public:
    mkm(wxWindow* parent, const wxString& title, const wxString& defaultValue);
    void SetValue(const wxString& value);
    wxString GetValue() const;

private:
    wxTextCtrl* input;
};

// A check box that screen readers announce by its label.
class CheckBox : public wxCheckBox {
public:
    CheckBox(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0);
};

// A one-column list on a native GTK list, named after its column heading. Each row
// keeps the key of what it stands for (a feed_key, say), so commands never look a
// row's text up again.
class listctrl : public wxDataViewListCtrl {
public:
    listctrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxDV_SINGLE);

    // Adds the column (or retitles it) and names the list after the heading.
    void InsertColumn(long col, const wxString& heading);
    void append_row(const wxString& text, const std::string& key = {});
    void clear_rows();
    // The key given with the row; empty for a row out of range.
    std::string key_at(int row) const;
    // Selects the row and puts the list's cursor on it.
    void focus_row(int row);

private:
    std::vector<std::string> keys_;
};

// The task-bar icon that brings the hidden frame back.
class taskbar : public wxTaskBarIcon {
public:
    explicit taskbar(wxFrame* frame);
    void OnTaskBarActivate(wxTaskBarIconEvent& event);

private:
    wxFrame* frame;
    wxIcon tbIcon;
};

// One feed of the tree: the label shown and the feed it stands for.
struct tree_leaf {
    std::string label;
    std::string key;
    bool operator==(const tree_leaf&) const = default;
};
// The categories of the tree in name order, each with its feeds in label order.
using tree_layout = std::vector<std::pair<std::string, std::vector<tree_leaf>>>;

class Mywin : public wxFrame {
public:
    using command = void (Mywin::*)(wxCommandEvent&);

    // One entry of the main accelerator table.
    struct main_key {
        int flags;
        int key;
        command cmd;
    };
    // The main accelerator table, in its order.
    static const std::vector<main_key>& main_keys();

    explicit Mywin(const wxString& title);
    ~Mywin() override;

    // Screen switching.
    void showpanel(wxPanel* shown);
    void tomain(wxCommandEvent& event);
    // Menu bar and main accelerator table back on the frame.
    void mkb();

    // Closing: saves, removes the instance files, then ends the process.
    void closeme(wxCloseEvent& event);
    void endit(wxCommandEvent& event);
    void help(wxCommandEvent& event);
    // Hides the frame to the task-bar icon, or minimises it where the desktop has no tray.
    void hide_screen(wxCommandEvent& event);
    // The one handler of commands whose screens are still to come.
    void not_available(wxCommandEvent& event);

    // The text the user typed, or nothing when the question was cancelled.
    std::optional<std::string> ask(const wxString& message = {}, const wxString& default_value = {});

    // The main screen and its parts.
    void mainscreen();
    // Rebuilds the feed tree from the feed table when its layout changed. dname: the
    // label of a feed to select afterwards.
    void fillfeeds(const wxString& dname = {});
    void update_recents();
    // The one-second heartbeat.
    void is_ready(wxTimerEvent& event);

    // The parse of a feed: the record's own, else its cached "feed.dat" (then kept in the
    // record), else the failed-feed placeholder.
    std::shared_ptr<const parsed_feed> load_feed(const std::string& key);

    // Runs a handler body so that no exception leaves it; the user is told what went wrong.
    void guarded(const std::function<void()>& body);
    // Shows a message box with an OK button and the information icon.
    void tell(const wxString& caption, const wxString& text);

    // Ends the process once closing has written everything; tests replace it.
    std::function<void(int)> exit_process = [](int status) { std::_Exit(status); };
    // Shows a pop-up menu of the frame; its command runs before this returns. Tests replace it.
    std::function<void(wxMenu&)> popup = [this](wxMenu& menu) { PopupMenu(&menu); };
    // Hands a link to the browser; empty means the desktop's browser. Tests replace it.
    std::function<bool(const std::string&)> open_link;

    // A command as a handler, with no exception leaving it.
    std::function<void(wxCommandEvent&)> on(command cmd);
    // A command as the action of a screen key, which carries no event.
    std::function<void()> call(command cmd);
    // A button named after its label for screen readers, running `cmd`.
    wxButton* add_button(wxWindow* parent, const wxString& label, command cmd);

    // One key of a screen's accelerator table.
    struct screen_key {
        int flags;
        int key;
        std::function<void()> action;
    };
    // Puts a screen's keys in force in place of the table before; the keys of the
    // screen before stop acting, even where its entries used the same keys.
    void set_screen_keys(const std::vector<screen_key>& keys);

    // ---- main-screen commands
    void do_refresh(wxCommandEvent& event);
    void refresh_feeds(wxCommandEvent& event);
    // Hides the frame from a screen other than the main one; the main keys come back in force.
    void hide_window(wxCommandEvent& event);
    void altf(wxCommandEvent& event);
    void favorite(wxCommandEvent& event);
    void unfavorite(wxCommandEvent& event);
    void jumptounseen(wxCommandEvent& event);
    // Delete and the context-menu key act on the selected feed; other keys go on as usual.
    void feedpress(wxKeyEvent& event);
    // The feed_key kept with the selected tree leaf; nothing for the root, a category or no selection.
    std::optional<std::string> selected_feed() const;

    // ---- recent-changes list
    void activate_recent(int row);
    // Opens the item view of a feed; warns when the feed has been deleted.
    void show_feed(const std::string& key);

    // ---- link menu
    void lc(const std::string& text);
    void lcmenu(wxCommandEvent& event);

    // ---- description view; pn: 1 main screen, 2 item view, 3 feed information screen
    void htmllook(const std::string& desc, int pn);
    static std::string process_html(const std::string& desc);
    void copytoclipboard(wxCommandEvent& event);
    void hpress(wxKeyEvent& event);
    void endhtml(wxCommandEvent& event);
    void endhtml2(wxCommandEvent& event);
    void endhtml3(wxCommandEvent& event);

    // ---- feed information screen; what: 1 main screen, 2 feed-search screen, 3 directory results
    void feedinfo(const parsed_feed& feed, int what);
    void cc(int row);
    void endfeedinfo(wxCommandEvent& event);

    // ---- feed action menu
    void actionmenu(wxCommandEvent& event);
    void onPopup6(wxCommandEvent& event);
    // The items the action menu offers for the tree's selection, in order; empty when none.
    std::vector<std::string> action_labels();
    // Carries out the action menu item with this label.
    void run_action(const std::string& label);

    // ---- category assignment
    void recat(const std::string& feed);
    void newsit(wxCommandEvent& event);
    void savetype(wxCommandEvent& event);
    void canceltype(wxCommandEvent& event);

    // ---- check interval
    void regularity();
    void saver(wxCommandEvent& event);
    void endsettings(wxCommandEvent& event);

    // ---- deleting a feed
    void confirmscreen(wxCommandEvent& event);
    void deletefeed(wxCommandEvent& event);
    void deletefeed2(wxCommandEvent& event);
    void enddelete(wxCommandEvent& event);

    // Shared fields of the screens.
    wxPanel* panel = nullptr;   // the main screen's panel
    wxPanel* ppeir = nullptr;   // the one panel that keeps the menu bar
    wxPanel* fpanel = nullptr;  // the panel of the screen opened last
    wxPanel* panel2 = nullptr;  // a screen opened from the main screen
    wxPanel* panel3 = nullptr;  // a screen that stands over a panel2 screen
    feed_tree* feeds = nullptr;
    wxTextCtrl* t1 = nullptr;   // the status line
    listctrl* recentchanges = nullptr;
    wxButton* actionbutton = nullptr;
    wxMenuBar* menub = nullptr;
    wxAcceleratorTable accel_tbl;
    std::unique_ptr<Timer> time_timer;
    std::unique_ptr<taskbar> taskbaricon;
    bool is_downloading = false;

    // Fields of the per-feed screens.
    wxPanel* htmlw = nullptr;   // the description view
    int pn = 0;                 // where the description view returns
    wxTextCtrl* html = nullptr;
    wxWindow* detes = nullptr;  // the item view's details pane
    listctrl* results = nullptr;   // the feed-search screen's result list
    listctrl* results2 = nullptr;  // the feed information screen's rows
    int dowhat = 1;             // where the feed information screen returns
    // Puts the keys of the screen in panel2 back in force; set by that screen.
    std::function<void()> panel2_keys;
    wxPanel* temp = nullptr;    // the category screen
    std::string fml;            // the feed being recategorised
    listctrl* info1 = nullptr;
    wxTextCtrl* tman = nullptr;
    std::vector<std::string> items;  // the category rows
    listctrl* times = nullptr;
    std::string num;            // the feed whose interval is being changed
    std::string nn;             // the feed being deleted
    wxButton* browse2 = nullptr;
    wxButton* browse3 = nullptr;

private:
    std::optional<tree_layout> cached_;  // nothing drawn yet
    std::vector<int> accel_ids_;
    bool filling_ = false;  // selection changes made by fillfeeds itself

    wxMenuBar* make_menubar();
    void bind_command(int id, command cmd);
    void tick();
    void take_over_from_second_start();
    void show_again();
    bool save_settings_or_ask();
    void wait_for_close_sound();
    void dingdong(const std::string& key);
    void activate_feed(const wxDataViewItem& item);
    void tell_not_available();
    std::vector<int> screen_key_ids_;
    std::vector<std::function<void()>> screen_key_actions_;
    std::vector<int> action_ids_, link_ids_;  // made once, bound once
    std::vector<std::pair<int, std::string>> popup_labels_;  // of the menu shown last
    std::string label_of_popup_item(int id) const;
    void show_popup(std::vector<int>& ids, const std::vector<std::string>& labels, command handler);
    void rename_feed(const std::string& key);
    void describe_feed(const std::string& key);
    void back_to_main(wxPanel*& screen);
};

// A screen's layout: one horizontal row of controls in creation order, each with a
// border of 5; labels take no stretch, lists, fields and buttons a stretch of 1.
class screen_row {
public:
    explicit screen_row(wxWindow* panel);
    void add(wxWindow* control, int stretch = 1);

private:
    wxBoxSizer* row_;
};

namespace wxe {

// Browser-like request headers for page look-ups, episode downloads and streams. The
// HTTP layer picks the encoding itself, so none is named here.
const std::vector<std::pair<std::string, std::string>>& headers();
// The headers as the block that follows a stream's address: CR LF, then "name: value" CR LF each.
std::string make_headers();
// Streams opened by address wait at most this long for the server.
inline constexpr int stream_timeout_ms = 15000;

// The one placeholder handed out for a feed whose cached parse cannot be read.
const std::shared_ptr<const parsed_feed>& failed_feed();

// The keys whose cached parse the loader has not handled yet; written by the loader thread.
class key_list {
public:
    void assign(std::vector<std::string> keys);
    void remove(const std::string& key);
    std::size_t size() const;

private:
    mutable std::mutex mu_;
    std::vector<std::string> keys_;
};
extern key_list loading;

bool is_okay(const feed_record& record);
// Up to five names joined by ", " and ended by ".".
std::string listasstring(const std::vector<std::string>& items);
parsed_feed& titles(parsed_feed& parsed);
// The text without markup and without lower-case character entities (removed, not decoded).
std::string cleanhtml(const std::string& text);
std::string stripquestion(const std::string& text);
// The local clock time of the next feed check, "HH:MM:SS".
std::string tsb();
// What the heartbeat reads of one record; taken under the table lock without copying records.
struct feed_glance {
    std::string key;
    std::string show_as;
    double last_check = 0;
    bool checking = false;
    bool attention = false;  // in error, or its last fetch answered above 399
};
feed_glance glance(const feed_record& r);
std::vector<feed_glance> glance_all();
// The main screen's status line for these feeds.
std::string status_text(const std::vector<feed_glance>& feeds, double now, std::size_t loading_count,
                        const std::function<std::string()>& next_update_clock);
// The tree label of a feed whose record holds no parse.
std::string unavailable_label(const std::string& key);
// The rows of the feed information screen: "name: value" for each named channel field
// of a kind that has a text form, in the order of `names`.
std::vector<std::string> createfeedinfo(const parsed_feed& feed, const std::vector<std::string>& names);
// A real number in its shortest form that reads back the same, always with a fractional part.
std::string real_text(double value);
// The eleven check intervals in row order: seconds and row text.
const std::vector<std::pair<long long, std::string>>& check_intervals();
// Every occurrence replaced, left to right; the replacement is never searched again.
std::string replace_all(const std::string& text, const std::string& what, const std::string& with);
// Hides a screen's panel and deletes it once the event that ended the screen is over.
void discard(wxWindow* panel);
// Removes a feed's folder, or (keep_subfolders) only the files directly inside it. Acts only on
// a real folder that is a direct child of the save path; false when anything was left.
bool remove_feed_files(const std::filesystem::path& folder, bool keep_subfolders);
// The feed tree's categories in name order, each with its labels in byte order.
tree_layout make_layout(const std::vector<feed_record>& records);
// Reads a record's cached parse from its "feed.dat"; throws when it cannot.
std::shared_ptr<const parsed_feed> read_cached_feed(const feed_record& record);
// The record's parse, read from its "feed.dat" into the record when it has none yet;
// nothing when the feed is gone or its cache cannot be read.
std::shared_ptr<const parsed_feed> cached_feed(const std::string& key);
// The background loader of cached feeds.
void loadall();
// Plays an event sound; a sound that cannot be played is skipped.
std::shared_ptr<audio::Stream> play_sound(const std::string& file);

// "Quillet RSS Version " + version + mode note + ". By Morvane."
wxString frame_title(const std::string& version, int portable);
// Sends the toolkit's error records to the error log; returns the target it replaced.
wxLog* route_toolkit_errors();
// Makes the toolkit's application object when none exists yet (also for boxes shown before the window).
void ensure_app();
// Message boxes and notifications for the core, which knows no toolkit.
void install_desktop_hooks();
// Creates the main frame and runs the main loop until the frame is gone.
void openit();

}  // namespace wxe
}  // namespace quillet
