// Every screen's controls lie inside the window, at the size the program gives it and at
// 1024 x 768: a row wider than the window goes on in further rows, and long labels end in
// an ellipsis. The progress screens are left to their own tests.
#include "ui_fixture.h"

#include "core/builder/project.h"
#include "ui/screens/builder/builder_start_screen.h"
#include "ui/screens/builder/channel_wizard_screen.h"
#include "ui/screens/builder/item_editor_screen.h"
#include "ui/screens/exchange/add_several_screen.h"
#include "ui/screens/feeds/category_screen.h"
#include "ui/screens/feeds/delete_screen.h"
#include "ui/screens/feeds/description_screen.h"
#include "ui/screens/feeds/feed_info_screen.h"
#include "ui/screens/feeds/interval_screen.h"
#include "ui/screens/items/item_view.h"
#include "ui/screens/settings/feedback_screen.h"

using namespace quillet;
using namespace quillet::testing;

namespace {

using ui::main_command;

// The title has no spaces, so breaking a line at words cannot bring it inside the window. At 10000
// letters it is far wider than either window size measured below.
const std::string kLongTitle(10000, 'w');
const std::string kKey = "http://feeds.test/long";

class Layout : public WindowTest {
protected:
    void run(main_command command) { main().run(command); }
    // Gives the builder start screen if it is already on top, otherwise opens it with the command.
    // The last line dereferences without a check, so it relies on the command putting that screen
    // on top before run() returns.
    ui::builder_start_screen& builder() {
        if (auto* start = top<ui::builder_start_screen>()) return *start;
        run(main_command::feed_builder);
        return *top<ui::builder_start_screen>();
    }
};

TEST_F(Layout, NoControlOfAnyScreenLiesBeyondTheWindow) {
    // The long text is passed twice, as the feed's name and as the "title" value of its parse, so
    // screens that show either one are put under strain.
    state.feeds.put(parsed(kKey, kLongTitle, "rss", {{"title", kLongTitle}}));
    open_still();
    // Commands such as edit_feed carry no key here, so the selection in the tree is what names the
    // feed to them.
    select(kKey);
    dialog_answers answers;
    const struct {
        const char* what;
        std::function<void()> open;
    } screens[] = {
        {"main screen", [] {}},
        {"add feed", [&] { run(main_command::add_feed); }},
        {"edit feed", [&] { run(main_command::edit_feed); }},
        {"delete feed", [&] { frame->screens().open<ui::delete_screen>(*frame, kKey, wxString::FromUTF8(kLongTitle)); }},
        {"category", [&] { frame->screens().open<ui::category_screen>(*frame, kKey); }},
        {"interval", [&] { frame->screens().open<ui::interval_screen>(*frame, kKey); }},
        {"feed info", [&] { frame->screens().open<ui::feed_info_screen>(*frame, std::vector<std::string>{kLongTitle}); }},
        {"description", [&] { frame->screens().open<ui::description_screen>(*frame, kLongTitle); }},
        {"item view", [&] { ui::open_item_view(*frame, kKey); }},
        {"directory search", [&] { run(main_command::directory_search); }},
        {"feed search", [&] { run(main_command::feed_search); }},
        {"charts", [&] { run(main_command::top_charts); }},
        {"downloads", [&] { run(main_command::view_downloads); }},
        {"export pick", [&] { run(main_command::export_opml); }},
        {"add several", [&] { frame->screens().open<ui::add_several_screen>(*frame); }},
        {"settings", [&] { run(main_command::settings); }},
        {"keyboard", [&] { run(main_command::keyboard); }},
        {"feedback", [&] { frame->screens().open<ui::feedback_screen>(*frame, "http://127.0.0.1/"); }},
        {"builder", [&] { builder(); }},
        {"channel wizard",
         [&] { frame->screens().open<ui::channel_wizard_screen>(*frame, builder().session(), builder::feed_kind::podcast, false); }},
        {"item editor",
         [&] {
             // Taken by reference, so the changes land in the session of the start screen, which
             // stays in the stack below the editor.
             auto& session = builder().session();
             session.project = builder::feed_project{};
             session.project->kind = builder::feed_kind::podcast;
             session.project->channel = builder::channel_template(builder::feed_kind::podcast);
             session.project->items = {builder::new_item(builder::feed_kind::podcast, std::chrono::system_clock::now())};
             // This writes to the first field of the first item, so the line above has to put an
             // item in the list before it.
             session.project->items[0][0].value = kLongTitle;
             frame->screens().open<ui::item_editor_screen>(*frame, session);
         }},
    };
    // Each round starts from the main screen. That also drops a builder screen left by the round
    // before, so builder() opens a new one for the next row that needs it.
    for (const auto& s : screens) {
        frame->screens().close_to_bottom();
        s.open();
        pump_for(150);
        // Without this check a screen that failed to open would pass, because the main screen
        // would be measured in its place. The first row opens nothing and is exempt.
        ASSERT_TRUE(s.what == std::string("main screen") || !main_is_on_top()) << s.what << " did not open";
        // Comparing with an empty list, not asking for empty(), makes a failure print the controls
        // that lie outside.
        EXPECT_EQ(controls_beyond_window(), std::vector<std::string>{}) << s.what << " as opened, "
                                                                         << frame->GetSize().x << " x " << frame->GetSize().y;
        frame->SetSize(1024, 768);
        pump_for(150);
        EXPECT_EQ(controls_beyond_window(), std::vector<std::string>{}) << s.what << " at 1024 x 768";
    }
}

}  // namespace
