// Every screen of the way-back table, opened by its keys as a user opens it, then
// Escape: the screen is left with the focus back on the control the user came from,
// or stays open where the table says Escape does nothing.
#include "player/player_fixture.h"

#include "../../platform/scoped_env.h"
#include "core/builder/project_file.h"
#include "platform/protect.h"
#include "ui/main_commands.h"
#include "ui/screens/builder/builder_start_screen.h"
#include "ui/screens/downloads/archive_session.h"
#include "ui/screens/exchange/import_commands.h"
#include "ui/screens/feeds/add_feed_screen.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/items/item_view.h"
#include "ui/screens/discovery/directory_search_screen.h"
#include "ui/way_back.h"

#include <wx/button.h>
#include <wx/timer.h>

#include <gtk/gtk.h>

#include <map>
#include <sstream>
#include <typeinfo>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

class WayBack : public PlayerTest, protected real_keys {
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
        if (frame) frame->archive().abort();
        PlayerTest::TearDown();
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
    // A menu bar command, chosen with the tree focused.
    wxWindow* from_menu_bar(ui::main_command command) {
        select(key);
        focus(&tree());
        wxWindow* came_from = focused();
        main().run(command);
        pump_for(150);
        return came_from;
    }
    // Runs an episode action with the tree focused (the item view's menu hands it over).
    wxWindow* episode_from_tree(ui::episode_action action, const ui::episode& target) {
        focus(&tree());
        wxWindow* came_from = focused();
        run(action, target);
        pump_for(150);
        return came_from;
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

    static bool has_button(wxWindow* w, std::string_view label) {
        if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetLabel().utf8_string() == label) return true;
        for (wxWindow* child : w->GetChildren())
            if (has_button(child, label)) return true;
        return false;
    }

    std::map<std::string_view, std::function<wxWindow*()>> openers() {
        using enum ui::main_command;
        using ui::episode_action;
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
                 wxWindow* came_from = episode_from_tree(episode_action::stream, episode(0, "Episode One"));
                 pump_until([&] { return top<ui::player_screen>() != nullptr; }, 15000);
                 return came_from;
             }},
            {"episode download",
             [this] {
                 server.stall("/stalled.mp3");
                 return episode_from_tree(episode_action::download, entry_for("/stalled.mp3", "Stalled"));
             }},
            {"archive download",
             [this] {
                 server.stall("/one.mp3");
                 boxes.answer = wxID_OK;  // the episode selector as it comes
                 wxWindow* came_from = from_action_menu("Download entire archive.");
                 boxes.answer = wxID_NO;
                 return came_from;
             }},
            {"downloads manager", [this] { return from_menu_bar(view_downloads); }},
            {"import progress",
             [this] {
                 server.stall("/slow.xml");
                 const fs::path list = home.documents() / "list.opml";
                 std::ofstream(list) << R"(<opml version="1.0"><body><outline text="Slow" xmlUrl=")"
                                     << server.url("/slow.xml") << R"("/></body></opml>)";
                 focus(&tree());
                 wxWindow* came_from = focused();
                 ui::import_feed_file(*frame, list);  // what Ctrl+I does once a file is chosen
                 pump_for(150);
                 return came_from;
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
            {"feed builder", [this] { return on_tree('B', wxMOD_ALT); }},
            {"channel wizard", [this] { return on_screen_opened_by('B', wxMOD_ALT, 'T', wxMOD_ALT); }},
            {"item editor",
             [this] {
                 on_tree('B', wxMOD_ALT);
                 builder::feed_project p;
                 p.name = "Keys";
                 p.channel = builder::channel_template(builder::feed_kind::text);
                 for (auto& f : p.channel) f.value = "v";
                 builder::save_project(p, savepath);
                 auto* start = top<ui::builder_start_screen>();
                 start->session().choose_file = [this](const wxString&, const wxString&) -> std::optional<fs::path> {
                     return savepath / "Keys.qrss";
                 };
                 return press_on(start->first_focus(), 'E', wxMOD_ALT);
             }},
            {"settings", [this] { return on_tree('X', wxMOD_ALT); }},
            {"keyboard", [this] { return from_menu_bar(keyboard); }},
            {"feedback", [this] { return from_menu_bar(feedback); }},
        };
    }

    // What AT-SPI says of this program: "name|description" of the focus, or the names of
    // its menus.
    static std::vector<std::string> said(const std::string& what) {
        try {
            return accessibility_says(what);
        } catch (const std::exception& e) {
            return {e.what()};
        }
    }

    ScopedEnv directory_base{"QUILLET_DIRECTORY_BASE", server.url("")};
    ScopedEnv maker_base{"QUILLET_MAKER_BASE", server.url("")};
};

// Screens that are not opened here: the store upgrade shows only at start (its own test
// presses Escape there), and the deletion of every download ends before a key can reach it.
const std::vector<std::string_view> kOpenedElsewhere = {"store upgrade", "deletion progress"};

TEST_F(WayBack, EscapeLeavesEachScreenAsItsTableSays) {
    auto open_by_keys = openers();
    for (const auto& way : ui::way_backs()) {
        SCOPED_TRACE(std::string(way.name));
        if (std::ranges::find(kOpenedElsewhere, way.name) != kOpenedElsewhere.end()) continue;
        const auto opener = open_by_keys.find(way.name);
        if (opener == open_by_keys.end()) {
            ADD_FAILURE() << "no way to open it here";
            continue;
        }
        frame->screens().close_to_bottom();
        pump_for(50);
        wxWindow* came_from = opener->second();
        ui::screen* shown = frame->screens().top();
        ASSERT_NE(shown, nullptr);
        if (typeid(*shown) != way.screen_type) {
            ADD_FAILURE() << "the keys opened " << typeid(*shown).name();
            continue;
        }
        if (!way.button.empty()) {
            EXPECT_TRUE(has_button(shown->panel(), way.button)) << way.button;
        }
        point_at(shown->panel());
        press(WXK_ESCAPE);
        pump_for(100);
        if (way.escape == ui::on_escape::goes_back) {
            EXPECT_FALSE(frame->screens().is_open(shown));
            EXPECT_EQ(focused(), came_from) << (focused() ? focused()->GetClassInfo()->GetClassName() : L"nothing");
        } else {
            EXPECT_EQ(frame->screens().top(), shown);
        }
        frame->archive().abort();
    }
    frame->screens().close_to_bottom();
}

// A screen reader that runs behind keeps only the latest focus event and the latest caret
// move of each text. When that caret move comes before the focus, it moves there silently
// and the focus is no news: nothing of the screen entered is said.
bool focus_is_news(const std::string& heard, const std::string& first_focus) {
    std::size_t focus = std::string::npos, caret = std::string::npos, at = 0;
    std::istringstream lines(heard);
    for (std::string line; std::getline(lines, line); ++at) {
        if (line.starts_with("object:state-changed:focused|" + first_focus + "|")) focus = at;
        if (line.starts_with("object:text-caret-moved|" + first_focus + "|")) caret = at;
    }
    return focus != std::string::npos && (caret == std::string::npos || caret > focus);
}

// A screen reader hears what a screen is for when it opens: the feed of the item view,
// the feed being edited, the text of a description opened from the details, the episode
// played, and the menu command that opened the others.
TEST_F(WayBack, EachScreenSaysWhatItIsWhenItOpens) {
    auto open_by_keys = openers();
    const auto opened_by = [&](std::string_view name) { return [open = open_by_keys.at(name)] { open(); }; };
    const struct {
        const char* what;
        std::function<void()> open;
        std::string first_focus;
        std::string what_is_said;  // "panels": a named panel; "focus": "name|description"
        std::string said;  // the whole line, or its end
    } cases[] = {
        {"item view", [this] { on_tree(WXK_RETURN); }, "Feed Content", "panels", "Show"},
        {"edit screen", [this] { on_tree('E', wxMOD_CONTROL); }, "Feed URL.", "panels", "Editing the feed Show."},
        {"description from the details",
         [this] {
             on_tree(WXK_RETURN);
             auto* details = top<ui::item_view>()->detail_list();
             details->focus_row(2);  // "title: Episode One", after the media and web links
             press_on(details, WXK_RETURN);
         },
         "Information.", "focus", "Information.|"},
        {"add feed", opened_by("add feed"), "Feed URL.", "panels", "Add Feed."},
        {"add several feeds", opened_by("add several feeds"), "Feed URL's.", "panels", "Add several new feeds."},
        {"player", opened_by("player"), "Play.", "focus", "|Episode One"},  // the button's name follows the stream
        {"downloads manager", opened_by("downloads manager"), "downloads.", "panels", "View Downloads."},
        {"top charts", opened_by("top charts"), "Country.", "panels",
         "Add the top podcasts chart from apple for a country."},
        {"feed search", opened_by("feed search"), "Enter something to search for.", "panels",
         "Search for a feed on feedly.com"},
        {"directory search", opened_by("directory search"), "Enter something to search for.", "panels",
         "Search for a podcast in the podcast index."},
        {"feed builder", opened_by("feed builder"), "Create a text rss feed.", "panels", "Feed builder."},
        {"item editor", opened_by("item editor"), "Required content.", "focus", "Required content.|Items in feed Keys."},
        {"settings", opened_by("settings"), "Enable global keystrokes.", "panels", "Settings."},
        {"keyboard", opened_by("keyboard"), "Keys.", "panels", "Keyboard."},
        {"feedback", opened_by("feedback"), "Your Name.", "panels", "Make a suggestion or report a bug."},
    };
    pick_from_menus("");
    for (const auto& c : cases) {
        frame->screens().close_to_bottom();
        pump_for(50);
        const std::string heard = accessibility_events_during(c.open, std::chrono::seconds(3));
        EXPECT_TRUE(focus_is_news(heard, c.first_focus)) << c.what << ":\n" << heard;
        const auto lines = said(c.what_is_said);
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) { return line.ends_with(c.said); }))
            << c.what << ": " << ::testing::PrintToString(lines);
    }
    frame->screens().close_to_bottom();
}

// A pop-up menu is announced by what it is for, not as "menu" alone.
TEST_F(WayBack, APopUpMenuCarriesItsName) {
    std::vector<std::string> menus;
    wxTimer look;
    frame->pick_from_menu = [&](wxMenu& menu) {
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            menus = said("menus");
            gtk_menu_popdown(GTK_MENU(menu.m_menu));
        });
        look.StartOnce(300);
        return frame->GetPopupMenuSelectionFromUser(menu);
    };
    on_tree('A', wxMOD_ALT);
    pump_until([&] { return !menus.empty(); }, 15000);
    EXPECT_NE(std::ranges::find(menus, "Feed actions."), menus.end()) << ::testing::PrintToString(menus);
}

}  // namespace
