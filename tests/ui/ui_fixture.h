// A main window over a fresh app state in a temporary HOME, with message boxes
// answered by the test instead of a person, and an exit that does not end the test.
#pragma once

#include "audio/audio.h"
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "core/store/feed_store.h"
#include "platform/files.h"
#include "temp_home.h"
#include "ui/app.h"
#include "ui/heartbeat.h"
#include "ui/main_frame.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/feed_tree.h"
#include "ui/widgets/keyed_list.h"
#include "wx_app.h"

#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet::testing {

// Answers every modal dialog at once and records what the message boxes said.
class dialog_answers : public wxModalDialogHook {
public:
    struct shown {
        std::string caption, message;
    };
    dialog_answers() { Register(); }
    ~dialog_answers() override { Unregister(); }

    int answer = wxID_OK;
    // Runs on each dialog before it is answered (to type into it, say).
    std::function<void(wxDialog*)> on_dialog;
    // The dialogs it picks are shown for real, in their own modal loop, and not answered.
    std::function<bool(wxDialog*)> shows_for_real;
    std::vector<shown> seen;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            seen.push_back({box->GetTitle().utf8_string(), box->GetMessage().utf8_string()});
        else seen.push_back({dialog->GetTitle().utf8_string(), ""});
        if (on_dialog) on_dialog(dialog);
        // A copy, which may clear the one it came from.
        if (const auto picks = shows_for_real; picks && picks(dialog)) return wxID_NONE;
        return answer;
    }
    void Exit(wxDialog*) override {}
};

inline bool operator==(const dialog_answers::shown& a, const dialog_answers::shown& b) {
    return a.caption == b.caption && a.message == b.message;
}
inline void PrintTo(const dialog_answers::shown& s, std::ostream* os) { *os << s.caption << " / " << s.message; }

// The item under GTK's own cursor: where the next arrow key starts and what a screen reader follows.
inline wxDataViewItem gtk_cursor_item(wxDataViewCtrl& view) {
    GtkTreeView* gtk_view = GTK_TREE_VIEW(view.GtkGetTreeView());
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(gtk_view, &path, nullptr);
    if (!path) return {};
    GtkTreeIter iter;
    const bool found = gtk_tree_model_get_iter(gtk_tree_view_get_model(gtk_view), &iter, path);
    gtk_tree_path_free(path);
    return found ? wxDataViewItem(iter.user_data) : wxDataViewItem();
}

// Keys pressed for real on the test's own display. Without a window manager the keyboard
// follows the pointer, so the pointer goes over the control that is to have the focus.
// A step that brings a screen up, and what to call it when it fails.
struct named_step {
    const char* what;
    std::function<void()> show;
};

// Takes each step in turn and walks the window's AT-SPI tree for focusable controls
// without a name.
inline void expect_every_control_named(const std::string& window_title, const std::vector<named_step>& steps) {
    for (const auto& step : steps) {
        step.show();
        pump_for(200);
        const auto unnamed = unnamed_focusable_controls(window_title);
        EXPECT_TRUE(unnamed.empty()) << step.what << ": " << ::testing::PrintToString(unnamed);
    }
}

struct real_keys {
    void focus(wxWindow* w) {
        wxGetTopLevelParent(w)->Raise();
        w->SetFocus();
        point_at(w);
        pump_for(100);
    }
    void point_at(wxWindow* w) {
        const wxRect r = w->GetScreenRect();
        sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + std::min(r.GetHeight() / 2, 20));
    }
    void press(int key, int modifiers = wxMOD_NONE) {
        sim.Char(key, modifiers);
        pump_for(150);
    }
    void type(const std::string& text) {
        sim.Text(text.c_str());
        pump_for(150);
    }
    wxUIActionSimulator sim;
};

class WindowTest : public WxTest {
protected:
    static void SetUpTestSuite() { audio::init({.null_output = true}); }

    void SetUp() override {
        WxTest::SetUp();
        savepath = home.documents() / "rss data";
        std::filesystem::create_directories(savepath);
        state.settings.update([&](user_settings& s) {
            s.save_path = savepath.string();
            s.play_close_sound = false;
            s.play_load_complete_sound = false;
        });
        state.run.settings_file = home.documents() / "Quillet RSS Settings.dat";
        state.run.pid_file = home.config() / "quillet rss.pid";
        state.run.check_file = home.config() / "quillet rss.check";
        std::filesystem::create_directories(home.config());
    }

    void TearDown() override {
        if (frame) frame->Destroy();
        pump_for(20);
        EXPECT_TRUE(wait_for_workers());
    }

    // Builds the main window; the loader starts with it, as at a real start. Records the
    // test made without a newest-entry title stand for this version's records.
    ui::main_frame& open() {
        for (const auto& key : state.feeds.keys())
            state.feeds.update(key, [](feed_record& r) {
                if (!r.newest_entry_title) r.newest_entry_title = "";
            });
        return open_over_older_records();
    }
    // The same, leaving records of older versions to the store upgrade.
    ui::main_frame& open_over_older_records() {
        frame = new ui::main_frame(state, ui::frame_title(state.run.version, state.run.portable));
        frame->exit_process = [this](int status) { exit_status = status; };
        return *frame;
    }

    // The main window with its heartbeat stopped and the loader done, so that nothing
    // runs behind the test.
    ui::main_frame& open_still() {
        open();
        frame->pulse().stop();
        EXPECT_TRUE(wait_for_workers());
        return *frame;
    }

    ui::main_screen& main() { return frame->home(); }
    ui::feed_tree& tree() { return frame->home().tree(); }
    // The screen on top when it is of that kind.
    template <class S>
    S* top() {
        return dynamic_cast<S*>(frame->screens().top());
    }
    bool main_is_on_top() { return frame->screens().top() == &frame->home(); }
    // Pop-up menus pick the item whose label starts with `label`, and record every menu.
    void pick_from_menus(const std::string& label) {
        frame->pick_from_menu = [this, label](wxMenu& menu) {
            std::vector<std::string> labels;
            int picked = wxID_NONE;
            for (const auto* item : menu.GetMenuItems()) {
                labels.push_back(item->GetItemLabelText().utf8_string());
                if (picked == wxID_NONE && !label.empty() && labels.back().rfind(label, 0) == 0) picked = item->GetId();
            }
            menus_shown.push_back(labels);
            return picked;
        };
    }

    // The shown controls of the top screen that lie wholly or in part beyond the window's
    // client area, each as "name at x,y w x h" in client coordinates.
    std::vector<std::string> controls_beyond_window() {
        const wxPanel* panel = frame->screens().top()->panel();
        return controls_beyond(*panel, panel->GetPosition(), wxRect(frame->GetClientSize()));
    }
    // The same for a dialog's controls and its client area, and for the dialog and the
    // display's work area, in screen coordinates.
    static std::vector<std::string> dialog_beyond_display(const wxDialog& dialog) {
        auto out = controls_beyond(dialog, {0, 0}, wxRect(dialog.GetClientSize()));
        const wxRect r = dialog.GetScreenRect();
        if (!wxDisplay(&dialog).GetClientArea().Contains(r)) out.push_back(placed(dialog, r));
        return out;
    }
    // The shown children of `parent`, placed at `offset` within `bounds`, that lie wholly
    // or in part beyond them.
    static std::vector<std::string> controls_beyond(const wxWindow& parent, wxPoint offset, const wxRect& bounds) {
        std::vector<std::string> out;
        for (const wxWindow* w : parent.GetChildren()) {
            if (!w->IsShown()) continue;
            const wxRect r(offset + w->GetPosition(), w->GetSize());
            if (!bounds.Contains(r)) out.push_back(placed(*w, r));
        }
        return out;
    }
    static std::string placed(const wxWindow& w, const wxRect& r) {
        return (w.GetName() + wxString::Format(" at %d,%d %d x %d", r.x, r.y, r.width, r.height)).utf8_string();
    }

    // The pool's workers (checks, the loader) end before a test does.
    bool wait_for_workers(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (state.workers.running() > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            pump_for(5);
        }
        return true;
    }

    // A record as loaded from the store, with or without a parse.
    static feed_record record(const std::string& key, const std::string& name, std::optional<std::string> category,
                              bool with_parse = true) {
        feed_record r;
        r.key = key;
        r.folder_title = name;
        r.display_name = name;
        r.category = std::move(category);
        r.next_check_due = epoch_seconds() + 3600;
        if (with_parse) {
            parsed_feed f;
            f.status = 200;
            r.feed = std::make_shared<const parsed_feed>(f);
        }
        return r;
    }

    // A record whose parse is complete: its category can be worked out again.
    static feed_record parsed(const std::string& key, const std::string& name, const std::string& category,
                              ordered_json channel = {}) {
        auto r = record(key, name, category);
        parsed_feed f;
        f.status = 200;
        f.feed = channel.is_object() ? channel : ordered_json{{"title", name}};
        f.entries = std::vector<ordered_json>{};
        r.feed = std::make_shared<const parsed_feed>(f);
        return r;
    }

    // The tree as "label" lines, indented by level, with " <key>" after each feed.
    std::vector<std::string> tree_lines() {
        std::vector<std::string> out;
        for (const auto& item : tree().items()) {
            std::string indent;
            for (auto p = tree().GetModel()->GetParent(item); p.IsOk(); p = tree().GetModel()->GetParent(p)) indent += "  ";
            const std::string key = ui::feed_tree::key_of(item);
            out.push_back(indent + ui::feed_tree::label_of(item).utf8_string() + (key.empty() ? "" : " <" + key + ">"));
        }
        return out;
    }
    void select(const std::string& key) { tree().focus_item(tree().find_feed(key)); }
    void select_category(const std::string& label) {
        tree().focus_item(label == "Categories." ? tree().root() : tree().find_category(wxString::FromUTF8(label)));
    }
    std::string selected() { return ui::feed_tree::key_of(tree().GetSelection()); }

    static std::string read_file(const std::filesystem::path& p) { return platform::read_file(p); }

    TempHome home;  // before the state, whose defaults read HOME
    app_state state;
    std::filesystem::path savepath;
    wxWeakRef<ui::main_frame> frame;
    std::optional<int> exit_status;
    std::vector<std::vector<std::string>> menus_shown;
};

}  // namespace quillet::testing
