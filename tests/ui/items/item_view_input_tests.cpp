// The item view under real key presses and the real clipboard.
#include "item_view_fixture.h"

#include "platform/gui/desktop.h"
#include "ui/screens/feeds/description_screen.h"

#include <wx/uiaction.h>

namespace {

using namespace quillet;
using namespace quillet::testing;

class ItemViewKeys : public ItemView, protected real_keys {
protected:
    void SetUp() override {
        ItemView::SetUp();
        put_feed("k1", "Daily",
                 {
                     {{"title", "First"}, {"links", {link("http://h/page", "text/html"), link("http://h/1.mp3")}}},
                     episode("Second", "http://h/2.mp3"),
                 });
        open();
        frame->pulse().stop();
    }
    ui::item_view& open_from_tree() {
        select("k1");
        focus(&tree());
        press(WXK_END);  // the feed is the tree's last row, reached as the user reaches it
        press(WXK_RETURN);
        auto* view = top<ui::item_view>();
        if (!view) throw std::runtime_error("Enter on the feed opened no item view");
        return *view;
    }
    wxUIActionSimulator sim;
};

TEST_F(ItemViewKeys, EnterOpensTheFeedAndTheListKeysMoveActAndGoBack) {
    auto& view = open_from_tree();
    EXPECT_TRUE(view.entries().HasFocus());
    focus(&view.entries());
    press(WXK_DOWN);
    EXPECT_EQ(view.entries().current_row(), 1);
    EXPECT_EQ(detail_texts(view).back(), "title: Second") << "moving fills the details";

    pick_from_menus("");
    press(WXK_RETURN);
    ASSERT_EQ(menus_shown.size(), 1u);
    EXPECT_EQ(menus_shown[0][0], "Stream http://h/2.mp3");
    press(WXK_MENU);
    EXPECT_EQ(menus_shown.size(), 2u) << "the menu key acts as Enter does";

    // Enter on a text row of the details opens it; Escape comes back to the details.
    focus(view.detail_list());
    view.detail_list()->focus_row(1);
    press(WXK_RETURN);
    auto* description = top<ui::description_screen>();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->text_field().GetValue(), "title: Second");
    focus(&description->text_field());
    press(WXK_ESCAPE);
    EXPECT_EQ(top<ui::item_view>(), &view);
    EXPECT_TRUE(view.detail_list()->HasFocus());

    focus(&view.entries());
    press(WXK_BACK);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(selected(), "k1");
    EXPECT_TRUE(tree().HasFocus());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
}

TEST_F(ItemViewKeys, EscapeAndAltBGoBackFromEitherList) {
    const struct {
        const char* what;
        bool from_details;
        int key;
        int modifiers;
    } cases[] = {
        {"Escape in the entry list", false, WXK_ESCAPE, wxMOD_NONE},
        {"Alt+B in the entry list", false, 'B', wxMOD_ALT},
        {"Escape in the details", true, WXK_ESCAPE, wxMOD_NONE},
        {"Alt+B in the details", true, 'B', wxMOD_ALT},
        {"Backspace in the details does not", true, WXK_BACK, wxMOD_NONE},
    };
    for (const auto& c : cases) {
        auto& view = open_from_tree();
        focus(c.from_details ? static_cast<wxWindow*>(view.detail_list()) : &view.entries());
        press(c.key, c.modifiers);
        const bool left = c.key != WXK_BACK;
        EXPECT_EQ(main_is_on_top(), left) << c.what;
        if (!left) view.back();
        EXPECT_EQ(selected(), "k1") << c.what;
    }
}

TEST_F(ItemViewKeys, CopyToClipboardPutsTheEpisodeAddressThere) {
    auto& view = open_from_tree();
    pick_from_menus("Copy to Clipboard.");
    platform::set_clipboard_text("before");
    focus(&view.entries());
    press(WXK_RETURN);
    EXPECT_EQ(platform::clipboard_text(), "http://h/1.mp3");
    EXPECT_EQ(top<ui::item_view>(), &view) << "and opens nothing";

    press(WXK_DOWN);
    focus(view.detail_list());
    view.detail_list()->focus_row(0);  // "Media: http://h/2.mp3"
    press(WXK_RETURN);
    EXPECT_EQ(platform::clipboard_text(), "http://h/2.mp3");
}

// A list's column heading names it and is no stop of its own: Shift+Tab from the
// details (a keyed list) reaches the entries, and from the entries the last control.
TEST_F(ItemViewKeys, ShiftTabPassesOverTheColumnHeadings) {
    auto& view = open_from_tree();
    pump_for(200);  // the lists' first idle time, when wx makes their headings clickable
    focus(view.detail_list());
    press(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(wxWindow::FindFocus(), &view.entries());
    press(WXK_TAB, wxMOD_SHIFT);
    const wxWindow* focused = wxWindow::FindFocus();
    EXPECT_TRUE(focused && focused != &view.entries()) << "a heading has the focus";
}

}  // namespace
