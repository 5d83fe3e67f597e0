// A main window with one podcast feed, and for each row of the way-back table the keys
// a user presses to open that screen or dialog. Where no key opens one, it is opened by
// the call its command or its moment makes. A dialog is shown for real, in its modal
// loop, and the walk acts inside it.
#pragma once

#include "player/player_fixture.h"

#include "../../platform/scoped_env.h"
#include "core/builder/project_file.h"
#include "core/downloads/download_files.h"
#include "platform/protect.h"
#include "ui/main_commands.h"
#include "ui/screens/builder/builder_start_screen.h"
#include "ui/screens/discovery/directory_search_screen.h"
#include "ui/screens/downloads/archive_session.h"
#include "ui/screens/downloads/downloads_screen.h"
#include "ui/screens/exchange/import_commands.h"
#include "ui/screens/exchange/store_upgrade_screen.h"
#include "ui/screens/feeds/add_feed_screen.h"
#include "ui/screens/items/entry_list.h"
#include "ui/screens/items/item_view.h"
#include "ui/screens/updater/update_dialog.h"
#include "ui/way_back.h"

#include <wx/button.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace quillet::testing {

class ScreenWalk : public PlayerTest, protected real_keys {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        if (IsSkipped()) return;
        state.feeds.update(key, [](feed_record& r) {
            parsed_feed f = *r.feed.whole();
            f.feed = ordered_json{{"title", "Show"}, {"description", "About the show"}};
            r.feed = std::make_shared<const parsed_feed>(f);
        });
        state.settings.update([](user_settings& s) {
            s.posting_key = platform::protect("ABCDEFGHIJKLMNOPQRST");
            s.posting_token = platform::protect("abcdefghijklmnopqrstuvwxyz0123456789ABCD");
        });
        main().redraw_tree();
        boxes.answer = wxID_NO;  // "save your changes?" and file dialogs: no
    }
    void TearDown() override {
        if (frame) stop_what_runs();
        PlayerTest::TearDown();
    }

    // What a screen left running: the whole-archive download, a deletion held midway.
    void stop_what_runs() {
        frame->archive().abort();
        deletion_held = false;
        deletion_held.notify_all();
    }

    wxWindow* focused() { return wxWindow::FindFocus(); }
    // Puts the focus on `w`, presses the key there, and gives back what had the focus.
    wxWindow* press_on(wxWindow* w, int pressed, int modifiers = wxMOD_NONE) {
        focus(w);
        wxWindow* came_from = focused();
        press(pressed, modifiers);
        return came_from;
    }
    wxWindow* on_tree(int pressed, int modifiers = wxMOD_NONE) {
        select(key);
        return press_on(&tree(), pressed, modifiers);
    }
    wxWindow* from_action_menu(const std::string& label) {
        pick_from_menus(label);
        return on_tree('A', wxMOD_ALT);
    }
    // A menu bar command, chosen with the tree focused: F10 opens the bar's first menu,
    // Right goes on to the command's menu, Down to its item, Enter runs it. Each key
    // waits until the menu has answered the one before.
    wxWindow* from_menu_bar(ui::main_command command) {
        const auto& menus = ui::main_menus();
        std::size_t menu = 0, item = 0;
        for (; menu < menus.size(); ++menu) {
            const auto& entries = menus[menu].entries;
            const auto found = std::ranges::find(entries, command, &ui::menu_entry::command);
            item = static_cast<std::size_t>(found - entries.begin());
            if (found != entries.end()) break;
        }
        wxMenuBar& bar = *frame->menu_bar();
        wxMenu* opened = nullptr;
        int highlighted = wxID_NONE;
        const auto on_open = [&](wxMenuEvent& e) {
            opened = e.GetMenu();
            e.Skip();
        };
        const auto on_highlight = [&](wxMenuEvent& e) {
            highlighted = e.GetMenuId();
            e.Skip();
        };
        frame->Bind(wxEVT_MENU_OPEN, on_open);
        frame->Bind(wxEVT_MENU_HIGHLIGHT, on_highlight);
        select(key);
        wxWindow* came_from = press_on(&tree(), WXK_F10);
        bool ready = pump_until([&] { return opened == bar.GetMenu(0); }, 5000);
        for (std::size_t i = 0; ready && i < menu; ++i) {
            press(WXK_RIGHT);
            ready = pump_until([&] { return opened == bar.GetMenu(i + 1); }, 5000);
        }
        wxMenu* commands = bar.GetMenu(menu);
        for (std::size_t i = 0; ready && i <= item; ++i) {
            press(WXK_DOWN);
            const int wanted = commands->FindItemByPosition(i)->GetId();
            ready = pump_until([&] { return highlighted == wanted; }, 5000);
        }
        frame->Unbind(wxEVT_MENU_OPEN, on_open);
        frame->Unbind(wxEVT_MENU_HIGHLIGHT, on_highlight);
        EXPECT_TRUE(ready) << "the menu bar did not follow the keys";
        press(ready ? WXK_RETURN : WXK_ESCAPE);
        return came_from;
    }
    // What has no key: run with the tree focused.
    wxWindow* by_call_from_tree(const std::function<void()>& call) {
        select(key);
        focus(&tree());
        wxWindow* came_from = focused();
        call();
        pump_for(150);
        return came_from;
    }
    // Enter on the feed opens the item view; Enter on the entry's row pops up "Episode.",
    // where the item starting with `choice` is picked.
    wxWindow* from_episode_menu(int row, const std::string& choice) {
        on_tree(WXK_RETURN);
        auto* view = top<ui::item_view>();
        if (!view) return nullptr;
        view->entries().focus_row(row);
        pick_from_menus(choice);
        return press_on(&view->entries(), WXK_RETURN);
    }
    wxWindow* on_screen_opened_by(int pressed, int modifiers, int then_key, int then_modifiers) {
        on_tree(pressed, modifiers);
        return press_on(frame->screens().top()->first_focus(), then_key, then_modifiers);
    }
    wxWindow* typed_then(wxWindow* field, const std::string& text, int pressed, int modifiers) {
        focus(field);
        type(text);
        wxWindow* came_from = focused();
        press(pressed, modifiers);
        return came_from;
    }

    static wxButton* button_labelled(wxWindow* w, std::string_view label) {
        if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetLabelText().utf8_string() == label) return b;
        for (wxWindow* child : w->GetChildren())
            if (auto* found = button_labelled(child, label)) return found;
        return nullptr;
    }
    bool asked_for(std::string_view path) {
        return std::ranges::any_of(server.requests(), [&](const logged_request& r) { return r.path == path; });
    }
    // The dialog's first control that Tab reaches.
    static wxWindow* first_stop(wxWindow* dialog) {
        for (wxWindow* child : dialog->GetChildren())
            if (child->IsShown() && child->AcceptsFocusFromKeyboard()) return child;
        return dialog;
    }

    // The next dialog of that class is shown for real; once it is up, `inside` runs within
    // its modal loop, and ends it unless its keys did. Dialogs of other classes are answered.
    void inside_dialog(std::type_index type, std::function<void(wxDialog&)> inside) {
        boxes.shows_for_real = [this, type, inside = std::move(inside)](wxDialog* shown) {
            if (std::type_index(typeid(*shown)) != type) return false;
            dialog_up = std::make_unique<wxTimer>();
            dialog_up->Bind(wxEVT_TIMER, [inside, dialog = wxWeakRef<wxDialog>(shown)](wxTimerEvent&) {
                if (!dialog) return;
                inside(*dialog);
                if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
            });
            dialog_up->StartOnce(300);
            boxes.shows_for_real = nullptr;
            return true;
        };
    }

    using opener = std::function<wxWindow*()>;
    // Closes every screen above the main screen and gives the walk's way to open `name`;
    // a failure, and null, when it has none.
    const opener* afresh(const std::map<std::string_view, opener>& open_by_keys, std::string_view name) {
        const auto found = open_by_keys.find(name);
        if (found == open_by_keys.end()) {
            ADD_FAILURE() << "no way to open it here";
            return nullptr;
        }
        frame->screens().close_to_bottom();
        pump_for(50);
        return &found->second;
    }

    // How each row of the way-back table is opened; each answers the control the user
    // came from.
    std::map<std::string_view, opener> openers() {
        using enum ui::main_command;
        return {
            {"main screen", [this] { return press_on(&tree(), WXK_F5); }},
            {"item view", [this] { return on_tree(WXK_RETURN); }},
            {"description view", [this] { return from_action_menu("View Feed Description."); }},
            {"feed information", [this] { return from_action_menu("View Feed Info"); }},
            {"check interval", [this] { return from_action_menu("Change feed update regularity."); }},
            {"category assignment", [this] { return from_action_menu("Recategorise feed."); }},
            {"feed deletion", [this] { return on_tree(WXK_DELETE); }},
            {"add feed", [this] { return on_tree('N', wxMOD_CONTROL); }},
            {"add progress",
             [this] {
                 server.stall("/slow.xml");
                 on_tree('N', wxMOD_CONTROL);
                 auto* form = top<ui::add_feed_screen>();
                 return typed_then(form->first_focus(), server.url("/slow.xml"), 'S', wxMOD_ALT);
             }},
            {"add several feeds",
             [this] {
                 pick_from_menus("Add several new feeds.");  // offered on a category
                 select_category("Categories.");
                 return press_on(&tree(), 'A', wxMOD_ALT);
             }},
            {"edit feed", [this] { return on_tree('E', wxMOD_CONTROL); }},
            {"player",
             [this] {
                 wxWindow* came_from = from_episode_menu(0, "Stream ");
                 pump_until([&] { return top<ui::player_screen>() != nullptr; }, 15000);
                 return came_from;
             }},
            {"episode download",
             [this] {
                 server.stall("/stalled.mp3");
                 const ui::episode stalled = entry_for("/stalled.mp3", stalled_title);
                 return from_episode_menu(static_cast<int>(stalled.entry_index), "Download.");
             }},
            {"archive download",
             [this] {
                 server.stall("/one.mp3");
                 boxes.answer = wxID_OK;  // the episode selector as it comes
                 wxWindow* came_from = from_action_menu("Download entire archive.");
                 boxes.answer = wxID_NO;
                 return came_from;
             }},
            {"episode selector",
             [this] {
                 server.stall("/one.mp3");
                 return from_action_menu("Download entire archive.");
             }},
            {"downloads manager", [this] { return from_menu_bar(view_downloads); }},
            {"deletion progress",
             [this] {
                 quillet::testing::write_file(downloads() / "One.mp3", "one");
                 from_menu_bar(view_downloads);
                 auto* manager = top<ui::downloads_screen>();
                 if (!manager) return static_cast<wxWindow*>(nullptr);
                 deletion_held = true;
                 manager->delete_file = [this](const std::filesystem::path& file) {
                     deletion_held.wait(true);
                     return downloads::delete_download(file);
                 };
                 boxes.answer = wxID_YES;  // "delete all your downloads?"
                 wxWindow* came_from = press_on(&manager->clear_button(), WXK_SPACE);
                 boxes.answer = wxID_NO;
                 return came_from;
             }},
            {"import progress",
             [this] {
                 server.stall("/slow.xml");
                 const std::filesystem::path list = home.documents() / "list.opml";
                 std::ofstream(list) << R"(<opml version="1.0"><body><outline text="Slow" xmlUrl=")"
                                     << server.url("/slow.xml") << R"("/></body></opml>)";
                 // What Ctrl+I does once its file dialog has chosen the file.
                 return by_call_from_tree([&] { ui::import_feed_file(*frame, list); });
             }},
            {"export pick list", [this] { return on_tree('S', wxMOD_CONTROL); }},
            {"top charts", [this] { return from_menu_bar(top_charts); }},
            {"feed search", [this] { return on_tree('D', wxMOD_CONTROL); }},
            {"directory search", [this] { return on_tree('S', wxMOD_ALT); }},
            {"waiting for an answer",
             [this] {
                 server.stall("/api/1.0/search/byterm");
                 on_tree('S', wxMOD_ALT);
                 return typed_then(top<ui::directory_search_screen>()->first_focus(), "bat", 'G', wxMOD_ALT);
             }},
            {"category picker",
             [this] {
                 on_tree('S', wxMOD_ALT);
                 return press_on(button_labelled(frame->screens().top()->panel(), "Categories."), WXK_SPACE);
             }},
            {"feed builder", [this] { return on_tree('B', wxMOD_ALT); }},
            {"channel wizard", [this] { return on_screen_opened_by('B', wxMOD_ALT, 'T', wxMOD_ALT); }},
            {"item editor",
             [this] {
                 on_tree('B', wxMOD_ALT);
                 builder::feed_project p;
                 p.name = "Keys";
                 p.channel = builder::channel_template(builder::feed_kind::text);
                 for (auto& f : p.channel) f.value = "v";
                 p.items = {builder::new_item(builder::feed_kind::text, std::chrono::system_clock::now())};
                 p.items[0][0].value = item_title;
                 builder::save_project(p, savepath);
                 auto* start = top<ui::builder_start_screen>();
                 start->session().choose_file = [this](const wxString&, const wxString&) -> std::optional<std::filesystem::path> {
                     return savepath / "Keys.qrss";
                 };
                 return press_on(start->first_focus(), 'E', wxMOD_ALT);
             }},
            {"settings", [this] { return on_tree('X', wxMOD_ALT); }},
            {"store upgrade",
             [this] {
                 server.stall("/older.xml");
                 feed_record older;  // as an older version left it
                 older.key = server.url("/older.xml");
                 older.folder_title = "Older";
                 older.next_check_due = epoch_seconds() + 3600;  // no check of its own
                 state.feeds.put(older);
                 // As at start, before the main screen.
                 wxWindow* came_from =
                     by_call_from_tree([&] { frame->screens().open<ui::store_upgrade_screen>(*frame, [] {}); });
                 pump_until([&] { return asked_for("/older.xml"); }, 10000);
                 return came_from;
             }},
            {"keyboard", [this] { return from_menu_bar(keyboard); }},
            {"feedback", [this] { return from_menu_bar(feedback); }},
            {"update dialog",
             [this] {
                 // As the update check does when the maker's site names a newer version.
                 return by_call_from_tree([&] {
                     ui::ask_about_update(frame, state.run.version, {"99.0", update_notes}, [] {});
                 });
             }},
        };
    }

    // Texts that screens show; the layout walk makes them long.
    std::string stalled_title = "Stalled";
    std::string item_title = "Keys";
    std::string update_notes = "Faster.";

    std::atomic<bool> deletion_held{false};
    std::unique_ptr<wxTimer> dialog_up;
    ScopedEnv directory_base{"QUILLET_DIRECTORY_BASE", server.url("")};
    ScopedEnv maker_base{"QUILLET_MAKER_BASE", server.url("")};
};

}  // namespace quillet::testing
