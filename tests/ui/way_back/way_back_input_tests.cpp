// Every screen and dialog of the way-back table, opened by its keys as a user opens it,
// then Escape: the screen is left with the focus back on the control the user came
// from, or stays open where the table says Escape does nothing.
#include "screen_walk.h"

#include "ui/screens/items/item_view.h"

#include <gtk/gtk.h>

#include <optional>
#include <sstream>

using namespace quillet;
using namespace quillet::testing;

namespace {

class WayBack : public ScreenWalk {
protected:
    // What AT-SPI says of this program: "name|description" of the focus, or the names of
    // its menus.
    static std::vector<std::string> said(const std::string& what) {
        try {
            return accessibility_says(what);
        } catch (const std::exception& e) {
            return {e.what()};
        }
    }
};

std::string name_of(const wxWindow* w) { return w ? wxString(w->GetClassInfo()->GetClassName()).utf8_string() : "nothing"; }

TEST_F(WayBack, EscapeLeavesEachScreenAsItsTableSays) {
    auto open_by_keys = openers();
    for (const auto& way : ui::way_backs()) {
        SCOPED_TRACE(std::string(way.name));
        const opener* open = afresh(open_by_keys, way.name);
        if (!open) continue;
        std::optional<bool> dialog_left;  // set when the row's dialog came up
        inside_dialog(way.screen_type, [&](wxDialog& dialog) {
            EXPECT_TRUE(way.button.empty() || button_labelled(&dialog, way.button)) << way.button;
            focus(first_stop(&dialog));
            press(WXK_ESCAPE);
            dialog_left = !dialog.IsModal();
            if (auto* leaves = button_labelled(&dialog, way.button); leaves && !*dialog_left) press_on(leaves, WXK_SPACE);
            EXPECT_FALSE(dialog.IsModal()) << "its button did not leave it";
        });
        wxWindow* came_from = (*open)();
        pump_for(100);
        if (dialog_left) {
            EXPECT_EQ(*dialog_left, way.escape == ui::on_escape::goes_back);
            if (*dialog_left) {
                point_at(frame->screens().top()->panel());  // as a window manager gives the window back its focus
                pump_for(100);
                EXPECT_EQ(focused(), came_from) << name_of(focused());
            }
            stop_what_runs();
            continue;
        }
        ui::screen* shown = frame->screens().top();
        ASSERT_NE(shown, nullptr);
        if (typeid(*shown) != way.screen_type) {
            ADD_FAILURE() << "the keys opened " << typeid(*shown).name();
            continue;
        }
        if (!way.button.empty()) {
            EXPECT_TRUE(button_labelled(shown->panel(), way.button)) << way.button;
        }
        point_at(shown->panel());
        press(WXK_ESCAPE);
        pump_for(100);
        if (way.escape == ui::on_escape::goes_back) {
            EXPECT_FALSE(frame->screens().is_open(shown));
            EXPECT_EQ(focused(), came_from) << name_of(focused());
        } else {
            EXPECT_EQ(frame->screens().top(), shown);
        }
        stop_what_runs();
    }
    frame->screens().close_to_bottom();
}

// A screen about one feed hands the focus to the feed tree, on its feed, even when
// another control opened it: from "Exit!", the next Return would quit.
TEST_F(WayBack, ScreensAboutOneFeedGiveTheFocusToTheTreeOnTheirFeed) {
    const struct {
        const char* action;
        const char* leave_by;
    } cases[] = {
        {"Recategorise feed.", "Save."},  {"Recategorise feed.", "Cancel."},
        {"Change feed update regularity.", "Save."}, {"View Feed Info", "Close."},
        {"View Feed Description.", "Back."}, {"Edit.", "Cancel."},
        {"Delete.", "I made a mistake, go back."},
    };
    wxButton* exit = button_labelled(main().panel(), "Exit!");
    ASSERT_NE(exit, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.leave_by);
        frame->screens().close_to_bottom();
        select(key);
        pick_from_menus(c.action);
        press_on(exit, 'A', wxMOD_ALT);
        ui::screen* shown = frame->screens().top();
        ASSERT_NE(shown, &main());
        const ui::way_back* way = ui::way_back_of(*shown);
        ASSERT_NE(way, nullptr);
        EXPECT_EQ(way->focus, ui::focus_returns::to_feed_tree);
        press_on(button_labelled(shown->panel(), c.leave_by), WXK_SPACE);
        pump_for(100);
        EXPECT_FALSE(frame->screens().is_open(shown));
        EXPECT_EQ(focused(), &tree()) << name_of(focused());
        EXPECT_EQ(selected(), key);
    }
    EXPECT_EQ(state.feeds.get(key)->category, "favorite") << "the first row was stored with Space";
}

// An episode downloaded from the details pane gives the focus back to its row there.
TEST_F(WayBack, EscapeFromADownloadOfTheDetailsPaneGoesBackToThePane) {
    server.stall("/stalled.mp3");
    const ui::episode stalled = entry_for("/stalled.mp3", stalled_title);
    on_tree(WXK_RETURN);
    auto* view = top<ui::item_view>();
    ASSERT_NE(view, nullptr);
    view->entries().focus_row(static_cast<int>(stalled.entry_index));
    view->show_details(static_cast<int>(stalled.entry_index));
    auto* details = view->detail_list();
    details->focus_row(0);  // the media link
    // A real pop-up menu: GTK takes the focus into it, and gives it back only later.
    wxTimer pick;
    frame->pick_from_menu = [&](wxMenu& menu) {
        pick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            const int id = menu.FindItem("Download.");
            gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu.m_menu), menu.FindItem(id)->GetMenuItem(), TRUE);
        });
        pick.StartOnce(300);
        return frame->GetPopupMenuSelectionFromUser(menu);
    };
    press_on(details, WXK_RETURN);
    ASSERT_TRUE(pump_until([&] { return top<ui::item_view>() == nullptr; }, 5000));
    point_at(frame->screens().top()->panel());
    press(WXK_ESCAPE);
    ASSERT_TRUE(pump_until([&] { return top<ui::item_view>() == view; }, 5000));
    pump_for(100);
    EXPECT_EQ(focused(), details) << name_of(focused());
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
