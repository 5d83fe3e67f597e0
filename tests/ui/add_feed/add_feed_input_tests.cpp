// The add form, the progress screen and the edit screen under real key presses.
#include "ui_fixture.h"
#include "loopback_server.h"

#include "ui/screens/feeds/add_feed_screen.h"
#include "ui/screens/feeds/edit_feed_screen.h"
#include "ui/screens/feeds/subscribe_progress_screen.h"

#include <wx/uiaction.h>

using namespace quillet;
using namespace quillet::testing;

namespace {

const std::string kDaily =
    R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Daily</title>)"
    R"(<item><title>Second</title></item></channel></rss>)";

class AddFeedKeys : public WindowTest, protected real_keys {
protected:
    ui::add_feed_screen* open_form_with_keys() {
        focus(&tree());
        press('N', wxMOD_CONTROL);
        return top<ui::add_feed_screen>();
    }

    LoopbackServer server;
};

TEST_F(AddFeedKeys, CtrlNOpensTheFormAndEnterAddsTheFeed) {
    server.serve("/f", kDaily);
    open_still();
    auto* form = open_form_with_keys();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->fields().address().HasFocus());
    focus(&form->fields().address());
    sim.Text(server.url("/f").c_str());
    pump_for(150);
    EXPECT_EQ(form->fields().address().GetValue().utf8_string(), server.url("/f"));
    press(WXK_RETURN);
    ASSERT_TRUE(pump_until([&] { return main_is_on_top(); }, 20000));
    EXPECT_EQ(selected(), server.url("/f"));
    EXPECT_TRUE(tree().HasFocus());
}

TEST_F(AddFeedKeys, EscapeAndAltBLeaveTheForm) {
    open_still();
    for (const auto& [key, modifiers] : {std::pair{int(WXK_ESCAPE), wxMOD_NONE}, std::pair{int('B'), wxMOD_ALT}}) {
        auto* form = open_form_with_keys();
        ASSERT_TRUE(form) << key;
        focus(&form->fields().user());
        press(key, modifiers);
        EXPECT_TRUE(main_is_on_top()) << key;
        EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar()) << key;
    }
}

// While the add runs only the progress screen's Escape is live: the form's keys beneath
// neither close it nor start a second add.
TEST_F(AddFeedKeys, DuringASlowAddOnlyEscapeIsLive) {
    server.stall("/slow");
    open_still();
    auto* form = open_form_with_keys();
    ASSERT_TRUE(form);
    form->fields().fill(server.url("/slow"), "", "");
    focus(&form->fields().address());
    press('S', wxMOD_ALT);
    auto* progress = top<ui::subscribe_progress_screen>();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(pump_until([&] { return !server.requests().empty(); }, 5000));
    focus(&progress->gauge());
    EXPECT_TRUE(progress->gauge().HasFocus());
    const std::size_t depth = frame->screens().depth();
    for (const auto& [key, modifiers] : {std::pair{int('B'), wxMOD_ALT}, std::pair{int('S'), wxMOD_ALT},
                                         std::pair{int(WXK_RETURN), wxMOD_NONE}, std::pair{int('N'), wxMOD_CONTROL}}) {
        press(key, modifiers);
        EXPECT_EQ(top<ui::subscribe_progress_screen>(), progress) << key;
        EXPECT_EQ(frame->screens().depth(), depth) << key;
    }
    EXPECT_EQ(server.requests().size(), 1u);

    press(WXK_ESCAPE);
    ASSERT_EQ(top<ui::add_feed_screen>(), form);
    EXPECT_EQ(form->fields().address().GetValue().utf8_string(), server.url("/slow"));
    EXPECT_TRUE(form->fields().address().HasFocus());
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(10))) << "the stalled fetch stops";
    EXPECT_EQ(state.feeds.size(), 0u);
}

TEST_F(AddFeedKeys, CtrlEOpensTheEditScreenWhoseKeysSaveAndLeave) {
    state.feeds.put(parsed(server.url("/old"), "Daily", "rss"));
    server.serve("/gone", "gone", "text/plain", 404);
    open_still();
    for (const auto& [key, modifiers] : {std::pair{int(WXK_ESCAPE), wxMOD_NONE}, std::pair{int('B'), wxMOD_ALT}}) {
        select(server.url("/old"));
        focus(&tree());
        press('E', wxMOD_CONTROL);
        auto* edit = top<ui::edit_feed_screen>();
        ASSERT_TRUE(edit) << key;
        EXPECT_TRUE(edit->fields().address().HasFocus()) << key;
        focus(&edit->status_field());
        press(key, modifiers);
        EXPECT_TRUE(main_is_on_top()) << key;
        EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar()) << key;
    }

    // Typing into the status field changes nothing; Alt+S saves what the fields hold.
    select(server.url("/old"));
    focus(&tree());
    press('E', wxMOD_CONTROL);
    auto* edit = top<ui::edit_feed_screen>();
    ASSERT_TRUE(edit);
    const wxString status = edit->status_field().GetValue();
    focus(&edit->status_field());
    press('x');
    EXPECT_EQ(edit->status_field().GetValue(), status);
    edit->fields().fill(server.url("/gone"), "", "");
    focus(&edit->fields().password());
    dialog_answers answers;
    press('S', wxMOD_ALT);
    ASSERT_TRUE(pump_until([&] { return !answers.seen.empty() && top<ui::edit_feed_screen>() == edit; }, 20000));
    EXPECT_EQ(answers.seen.front().message, "Got response 404 while requesting the feed.");
    EXPECT_TRUE(state.feeds.contains(server.url("/old")));
}

}  // namespace
