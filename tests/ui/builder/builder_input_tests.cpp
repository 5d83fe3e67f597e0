// The feed builder by keyboard alone: real key presses on the start screen, a wizard
// and the item editor.
#include "ui_fixture.h"

#include "core/builder/project_file.h"
#include "ui/screens/builder/builder_start_screen.h"
#include "ui/screens/builder/channel_wizard_screen.h"
#include "ui/screens/builder/item_editor_screen.h"

#include <wx/uiaction.h>

using namespace quillet;
using namespace quillet::testing;
using namespace quillet::builder;
namespace fs = std::filesystem;

namespace {

using shown = dialog_answers::shown;
using ui::builder_start_screen;
using ui::channel_wizard_screen;
using ui::item_editor_screen;

// Opens the window for each test and drives it with simulated keys. The tests look at the screen
// on top, the focused window and the session's project after the presses, so a failure in the
// middle of a key sequence usually spoils the steps after it.
class BuilderKeys : public WindowTest, protected real_keys {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Goes in before open(), because the frame title is built from the version.
        state.run.version = "builder-" + std::to_string(getpid());  // a window title of its own for AT-SPI
        open();
        frame->pulse().stop();
    }
    void type(const char* text) {
        sim.Text(text);
        // The simulator only sends the keys; the event loop has to run before the field holds the
        // text.
        pump_for(150);
    }
    wxWindow* focused() { return wxWindow::FindFocus(); }

    wxUIActionSimulator sim;
};

TEST_F(BuilderKeys, StartScreenKeys) {
    focus(&tree());
    press('B', wxMOD_ALT);
    auto* start = top<builder_start_screen>();
    ASSERT_TRUE(start);
    EXPECT_EQ(frame->screens().depth(), 2u) << "one press, one screen";
    bool asked = false;
    // Stands in for the file dialog. Returning nullopt plays a user who cancels, and the flag
    // shows that Alt+E got as far as asking.
    start->session().choose_file = [&](const wxString&, const wxString&) -> std::optional<fs::path> {
        asked = true;
        return std::nullopt;
    };
    const struct {
        const char* what;
        int key;
        bool podcast;
    } wizards[] = {{"Alt+T", 'T', false}, {"Alt+P", 'P', true}};
    // Both rounds begin and end on the same start screen, so the second wizard opens from the
    // state the first one left.
    for (const auto& w : wizards) {
        focus(start->first_focus());
        press(w.key, wxMOD_ALT);
        auto* wizard = top<channel_wizard_screen>();
        ASSERT_TRUE(wizard) << w.what;
        EXPECT_EQ(wizard->fields_list().row_count(), w.podcast ? 13 : 5) << w.what;
        EXPECT_TRUE(wizard->fields_list().HasFocus()) << w.what;
        press(WXK_ESCAPE);
        EXPECT_EQ(top<channel_wizard_screen>(), wizard) << "a wizard has no Escape";
        // On the main screen Alt+B opens the builder; inside a wizard it goes back to the start
        // screen.
        press('B', wxMOD_ALT);
        EXPECT_EQ(top<builder_start_screen>(), start) << w.what;
    }
    focus(start->first_focus());
    press('E', wxMOD_ALT);
    EXPECT_TRUE(asked);
    EXPECT_EQ(top<builder_start_screen>(), start);
    // Unlike the wizard, the start screen does close on Escape, and the main screen gets back its
    // menu bar and the focus on the tree.
    press(WXK_ESCAPE);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(focused(), &tree());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
}

// A text feed made by keys alone; the last value typed counts without leaving its field.
TEST_F(BuilderKeys, WizardByKeyboard) {
    focus(&tree());
    press('B', wxMOD_ALT);
    press('T', wxMOD_ALT);
    auto* wizard = top<channel_wizard_screen>();
    ASSERT_TRUE(wizard);
    focus(&wizard->fields_list());
    // Each round goes from the list to the entry field and back, then one row down. After three
    // rounds the list stands on the fourth row, "homespace", which the next Tab enters.
    for (const char* value : {"Title", "https://example.org/", "About"}) {
        press(WXK_TAB);
        ASSERT_EQ(focused(), &wizard->entry_field()) << value;
        type(value);
        press(WXK_TAB, wxMOD_SHIFT);
        press(WXK_DOWN);
    }
    press(WXK_TAB);
    type("https://example.org/feed.xml");
    press(WXK_TAB);
    ASSERT_EQ(focused(), &wizard->name_field());
    type("Keys");
    // Two steps back, from the name over the entry field to the list, which still stands on
    // "homespace"; one row up is "description".
    press(WXK_TAB, wxMOD_SHIFT);
    press(WXK_TAB, wxMOD_SHIFT);
    press(WXK_UP);  // back to "description", then changed without leaving the field
    press(WXK_TAB);  // GTK selects a field's text when the Tab key enters it
    // End drops the selection and puts the cursor behind "About", so the next text is added
    // instead of replacing it.
    press(WXK_END);
    type(" and more");
    press('C', wxMOD_ALT);
    auto* editor = top<item_editor_screen>();
    ASSERT_TRUE(editor);
    std::vector<std::string> values;
    for (const auto& f : editor->session().project->channel) values.push_back(f.value);
    // "en-gb" was never typed: it is the template's value for the language row.
    EXPECT_EQ(values, (std::vector<std::string>{"Title", "https://example.org/", "About and more",
                                                "https://example.org/feed.xml", "en-gb"}));
    EXPECT_EQ(editor->session().project->name, "Keys");
}

TEST_F(BuilderKeys, EditorKeys) {
    focus(&tree());
    press('B', wxMOD_ALT);
    auto* start = top<builder_start_screen>();
    ASSERT_TRUE(start);
    feed_project p;
    p.name = "Keys";
    p.channel = channel_template(feed_kind::text);
    // The channel has to be complete, or export would complain about it before it reached the item
    // this test is about.
    for (auto& f : p.channel) f.value = "v";
    save_project(p, savepath);
    // The path follows from the project name "Keys", which save_project uses for its file.
    start->session().choose_file = [&](const wxString&, const wxString&) -> std::optional<fs::path> {
        return savepath / "Keys.qrss";
    };
    focus(start->first_focus());
    press('E', wxMOD_ALT);
    auto* editor = top<item_editor_screen>();
    ASSERT_TRUE(editor);
    focus(&editor->items_list());

    // Adding leaves the focus on the list, but the details fill only once an arrow key chooses the
    // row.
    press('A', wxMOD_ALT);
    EXPECT_EQ(editor->items_list().row_count(), 1);
    EXPECT_EQ(focused(), &editor->items_list());
    press(WXK_DOWN);
    EXPECT_EQ(editor->details_list().row_count(), 6) << "the arrow chose the new item";
    press(WXK_TAB);
    ASSERT_EQ(focused(), &editor->details_list());
    // Down and up again ends on the first row, so a real key press has chosen the title before Tab
    // moves on.
    press(WXK_DOWN);
    press(WXK_UP);  // the title
    press(WXK_TAB);
    ASSERT_EQ(focused(), &editor->entry_field());
    EXPECT_EQ(editor->entry_field().GetValue(), "New Feed Item");
    // Selects the old title, so that the typed text replaces it.
    press('A', wxMOD_CONTROL);
    type("Typed by keys");
    {
        // Boxes are answered and recorded while this object lives; the block keeps this record
        // apart from the next one.
        dialog_answers answers;
        press('S', wxMOD_ALT);
        EXPECT_EQ(answers.seen, (std::vector<shown>{{"Great!", "Feed saved!"}}));
    }
    // Read back from disk: the title was saved although the focus never left its field.
    EXPECT_EQ(load_project(savepath / "Keys.qrss").items.at(0).at(0).value, "Typed by keys");
    EXPECT_EQ(editor->items_list().row_text(0), "Typed by keys");
    // The rows are looked up from outside through the window title, which is why SetUp gives the
    // version a process number.
    EXPECT_EQ(readable_rows(frame->GetTitle().utf8_string(), "Required content.", 1),
              std::vector<std::string>{"Typed by keys"})
        << "the new title is what a screen reader reads";
    {
        dialog_answers answers;
        // In the editor Alt+E exports. The title is filled by now, so the link is the first empty
        // field, and the message already uses the new title.
        press('E', wxMOD_ALT);
        EXPECT_EQ(answers.seen, (std::vector<shown>{{"Error.", "you need to fill out link of item Typed by keys first."}}));
    }
    press(WXK_ESCAPE);
    EXPECT_EQ(top<item_editor_screen>(), editor) << "the editor has no Escape";
    focus(&editor->items_list());
    press('D', wxMOD_ALT);
    EXPECT_EQ(editor->items_list().row_count(), 0);
    EXPECT_TRUE(editor->session().project->items.empty());
}

}  // namespace
