// The feed builder's screens driven through their handlers: the start screen, the
// channel wizards and the item editor, with the boxes they show.
#include "ui_fixture.h"

#include "core/builder/project_file.h"
#include "core/builder/rss_writer.h"
#include "core/feedparser/feedparser.h"
#include "platform/paths.h"
#include "ui/main_commands.h"
#include "ui/screens/builder/builder_start_screen.h"
#include "ui/screens/builder/channel_wizard_screen.h"
#include "ui/screens/builder/item_editor_screen.h"
#include "ui/widgets/text_prompt.h"

using namespace quillet;
using namespace quillet::testing;
using namespace quillet::builder;
namespace fs = std::filesystem;

namespace {

using shown = dialog_answers::shown;
using ui::builder_start_screen;
using ui::channel_wizard_screen;
using ui::item_editor_screen;

// Compared word for word with the box the wizard shows, so a change of that text has to be made
// here too.
const char* kBadName =
    "The feed name is not valid. Feed names may not contain slashes, dots, or colons, and must be filled out.";

// Calls the screens' handlers directly instead of pressing keys. start() goes from the main screen
// into the builder, podcast_editor() goes on through a filled wizard to the editor, and boxes()
// wraps a call that may show dialogs and returns what they said. A screen closes when the user
// moves on, so tests fetch the next one with top<>() and must not use the old pointer again.
class Builder : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // podcast_editor() enters "Arts" as the feed's category, so it has to be among these.
        state.categories = {"Arts", "TV & Film"};
        open();
        frame->pulse().stop();
    }

    // Runs the main screen's own command, so the main screen has to be on top when this is called.
    builder_start_screen& start() {
        main().run(ui::main_command::feed_builder);
        auto* s = top<builder_start_screen>();
        EXPECT_TRUE(s);
        // Reads chosen_file at the moment the screen asks, so a test can set it after start() and
        // change it between calls.
        s->session().choose_file = [this](const wxString&, const wxString&) { return chosen_file; };
        return *s;
    }

    // Answers each box that fn brings up with the given button and returns titles and messages in
    // the order shown. An empty result means that no box came up. Without a typed text, prompts
    // keep what they hold.
    template <class Fn>
    std::vector<shown> boxes(Fn&& fn, int answer = wxID_OK, std::optional<std::string> typed = std::nullopt) {
        dialog_answers answers;
        answers.answer = answer;
        answers.on_dialog = [&](wxDialog* d) {
            // Message boxes pass through untouched, since the cast succeeds for text prompts
            // alone.
            if (auto* q = dynamic_cast<ui::text_prompt*>(d); q && typed) q->SetValue(wxString::FromUTF8(*typed));
        };
        fn();
        return answers.seen;
    }

    // Types a value into a row's entry field, as a user who then moves on.
    static void type_field(channel_wizard_screen& wizard, int row, const std::string& value) {
        wizard.fields_list().focus_row(row);
        // Showing another row also stores what was typed for the row before, so calls for several
        // rows in turn lose nothing.
        wizard.show_field(row);
        // ChangeValue sends no text event, so the value reaches the project only when the wizard
        // itself reads the field.
        wizard.entry_field().ChangeValue(wxString::FromUTF8(value));
    }
    static std::vector<std::string> rows(ui::keyed_list& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.row_count(); ++i) out.push_back(list.row_text(i).utf8_string());
        return out;
    }

    // A complete podcast project in the editor, made through the wizard.
    item_editor_screen& podcast_editor(const std::string& name = "Show") {
        // The returned editor is owned by the frame and is gone after back().
        start().create_feed(feed_kind::podcast);
        auto* wizard = top<channel_wizard_screen>();
        for (int i = 0; i < wizard->fields_list().row_count(); ++i) {
            const std::string key = wizard->fields_list().key_at(i);
            // The category and language get real values; the rest get "v " and their key, so the
            // title becomes "v title", which a later test looks for.
            type_field(*wizard, i, key == "itunes:category" ? "Arts" : key == "language" ? "en-gb" : "v " + key);
        }
        wizard->name_field().ChangeValue(wxString::FromUTF8(name));
        // With the fields filled and a valid name, going on must not bring up a box.
        EXPECT_TRUE(boxes([&] { wizard->go_on(); }).empty());
        auto* editor = top<item_editor_screen>();
        EXPECT_TRUE(editor);
        return *editor;
    }

    // Fills every field of the item in this row with something export takes.
    static void complete_item(item_editor_screen& editor, int row) {
        editor.items_list().focus_row(row);
        editor.show_item(row);
        for (int i = 0; i < editor.details_list().row_count(); ++i) {
            const std::string key = editor.details_list().row_text(i).utf8_string();
            // These three are not typed here: add_item() gives the title and the date, and
            // associate_file() adds the media address.
            if (key == "title" || key == "pubDate" || key == "Media url") continue;
            editor.show_field(i);
            // The explicit flag and the duration get values of their own kind; a plain "x" will do
            // for the others.
            editor.entry_field().ChangeValue(key == "itunes:explicit" ? "no" : key == "itunes:duration" ? "05:00" : "x");
        }
        // The last field has no following show_field() that would store it, so it is stored here.
        editor.commit_entry();
    }

    // Gives a real Ogg file under the wanted name, because associating opens the sound and does
    // not go by the name alone. The copy sits in the test's own home directory.
    fs::path audio_file(const std::string& name) {
        const auto sound = platform::find_data_file("ding.ogg");
        // Throwing fails the test here, with the cause, instead of later with a puzzling box.
        if (!sound) throw std::runtime_error("ding.ogg is not among the data files");
        const fs::path copy = home.home() / "media" / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(*sound, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // The answer the file dialog will give; empty stands for a cancelled dialog.
    std::optional<fs::path> chosen_file;
};

TEST_F(Builder, StartScreenOpensFromTheMainScreenAndGoesBack) {
    builder_start_screen& s = start();
    // The builder takes the menu bar off the frame, and leaving has to put it back.
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_FALSE(s.session().project);
    s.leave();
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    EXPECT_TRUE(tree().HasFocus());
}

TEST_F(Builder, WizardStartsFromTheTemplateEveryTime) {
    // The second round fails if the title typed in the first got into the template or was left
    // over in the session.
    for (int round = 0; round < 2; ++round) {
        start().create_feed(feed_kind::text);
        auto* wizard = top<channel_wizard_screen>();
        ASSERT_TRUE(wizard);
        EXPECT_EQ(rows(wizard->fields_list()),
                  (std::vector<std::string>{"title", "link", "description", "homespace", "language"}));
        EXPECT_EQ(wizard->fields_list().GetName(), "Things required to create the feed.");
        EXPECT_EQ(wizard->entry_field().GetValue(), "") << "opens on the empty title";
        // Row 4 is the language, the one text field the template fills in advance.
        wizard->show_field(4);
        EXPECT_EQ(wizard->entry_field().GetValue(), "en-gb");
        type_field(*wizard, 0, "typed before");
        wizard->cancel();
        ASSERT_TRUE(top<builder_start_screen>());
        top<builder_start_screen>()->leave();
    }
    start().create_feed(feed_kind::podcast);
    EXPECT_EQ(top<channel_wizard_screen>()->fields_list().row_count(), 13);
}

TEST_F(Builder, ContinueNamesTheFirstEmptyFieldAndChecksTheName) {
    start().create_feed(feed_kind::text);
    auto* wizard = top<channel_wizard_screen>();
    // The name is empty at this point too, yet the box speaks of the title: fields are checked
    // before the name.
    EXPECT_EQ(boxes([&] { wizard->go_on(); }), (std::vector<shown>{{"Error.", "You need to fill out title."}}));
    // Four rows are enough, since the fifth, the language, already holds "en-gb".
    for (int i = 0; i < 4; ++i) type_field(*wizard, i, " ");  // spaces count as filled
    const struct {
        const char* typed;
        const char* problem;  // empty: taken
    } names[] = {{"", kBadName},    {"   ", kBadName},    {"notes.txt", kBadName}, {"a:b", kBadName},
                 {"a/b", kBadName}, {"a\\b", kBadName}, {"  My feed  ", ""}};
    // The accepted name has to come last, because taking it closes the wizard and opens the
    // editor.
    for (const auto& n : names) {
        wizard->name_field().ChangeValue(n.typed);
        const auto seen = boxes([&] { wizard->go_on(); });
        // An empty problem text marks the name that must be taken; its outer spaces are cut, so
        // the project is called "My feed".
        if (*n.problem) {
            EXPECT_EQ(seen, (std::vector<shown>{{"Error.", n.problem}})) << n.typed;
            EXPECT_EQ(top<channel_wizard_screen>(), wizard) << "the wizard stays with its values";
        } else {
            EXPECT_TRUE(seen.empty()) << n.typed;
        }
    }
    auto* editor = top<item_editor_screen>();
    ASSERT_TRUE(editor);
    const feed_project& p = *editor->session().project;
    EXPECT_EQ(p.name, "My feed");
    EXPECT_EQ(p.kind, feed_kind::text);
    EXPECT_EQ(p.channel.back().value, "en-gb");
    EXPECT_TRUE(p.items.empty());
    // A project fresh from the wizard has not been written to disk yet.
    EXPECT_TRUE(editor->session().unsaved_changes);

    editor->back();
    // The project is unsaved, so cancelling asks, and Yes is needed to get back to the start
    // screen.
    boxes([&] { top<channel_wizard_screen>()->cancel(); }, wxID_YES);
    ASSERT_TRUE(top<builder_start_screen>());
    top<builder_start_screen>()->create_feed(feed_kind::podcast);
    wizard = top<channel_wizard_screen>();
    // One gap in the middle of thirteen rows shows that the check runs past the first field and
    // names the empty one by its key.
    for (int i = 0; i < 13; ++i)
        if (wizard->fields_list().key_at(i) != "itunes:email") type_field(*wizard, i, "v");
    EXPECT_EQ(boxes([&] { wizard->go_on(); }), (std::vector<shown>{{"Error.", "You need to fill out itunes:email."}}));
}

// The last typing counts although the field never lost the focus.
TEST_F(Builder, TypingIsKeptWithoutLeavingTheField) {
    start().create_feed(feed_kind::text);
    auto* wizard = top<channel_wizard_screen>();
    for (int i = 0; i < 4; ++i) type_field(*wizard, i, "v");
    wizard->entry_field().ChangeValue("last typed");  // the homespace row is still shown
    wizard->name_field().ChangeValue("Notes");
    EXPECT_TRUE(boxes([&] { wizard->go_on(); }).empty());
    auto* editor = top<item_editor_screen>();
    ASSERT_TRUE(editor);
    // Index 3 is "homespace", stored by go_on() although no other row was shown after the typing.
    EXPECT_EQ(editor->session().project->channel[3].value, "last typed");

    editor->add_item();
    editor->items_list().focus_row(0);
    editor->show_item(0);
    editor->show_field(0);
    editor->entry_field().ChangeValue("Typed title");
    EXPECT_EQ(boxes([&] { editor->save(); }), (std::vector<shown>{{"Great!", "Feed saved!"}}));
    EXPECT_EQ(load_project(savepath / "Notes.qrss").items[0][0].value, "Typed title");
    EXPECT_FALSE(editor->session().unsaved_changes);

    // The link is still empty, so export has a complaint, but the typed guid must be stored before
    // that check.
    editor->show_field(2);
    editor->entry_field().ChangeValue("typed guid");
    boxes([&] { editor->export_feed(); });
    EXPECT_EQ(editor->session().project->items[0][2].value, "typed guid") << "export keeps it too";

    editor->show_field(3);
    editor->entry_field().ChangeValue("typed description");
    editor->back();
    // The editor is closed now, so the stored value is read through the wizard's session.
    auto* again = top<channel_wizard_screen>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->session().project->items[0][3].value, "typed description") << "kept before the editor went";
}

TEST_F(Builder, EditorItemsAreAddedRetitledAndDeleted) {
    item_editor_screen& editor = podcast_editor();
    EXPECT_EQ(editor.items_list().row_count(), 0);
    EXPECT_EQ(editor.details_list().row_count(), 0);
    // With no item chosen both commands only say so. The boxes are compared exactly, down to "a
    // item" here and "an item" below.
    EXPECT_EQ(boxes([&] { editor.delete_item(); }), (std::vector<shown>{{"Error.", "Select a item first."}}));
    EXPECT_EQ(boxes([&] { editor.associate_file(); }), (std::vector<shown>{{"Error.", "Select an item first."}}));

    editor.add_item();
    editor.add_item();
    EXPECT_EQ(rows(editor.items_list()), (std::vector<std::string>{"New Feed Item", "New Feed Item"}));
    EXPECT_EQ(editor.items_list().GetName(), "Required content.");
    const auto& items = editor.session().project->items;
    // Every new item must come with exactly one date.
    for (const auto& item : items) EXPECT_EQ(std::count_if(item.begin(), item.end(), [](const project_field& f) {
                                                 return f.key == "pubDate";
                                             }),
                                             1);

    // New items go in at the top, so row 1 is the item that was added first.
    editor.items_list().focus_row(1);
    editor.show_item(1);
    EXPECT_EQ(editor.details_list().GetName(), "Item details:");
    EXPECT_EQ(rows(editor.details_list()),
              (std::vector<std::string>{"title", "link", "guid", "description", "itunes:explicit", "itunes:keywords",
                                        "itunes:subtitle", "itunes:duration", "pubDate"}));
    editor.details_list().focus_row(0);
    editor.show_field(0);
    editor.entry_field().ChangeValue("Older");
    // Storing a title also renames the item's row, without moving the cursor or emptying the
    // details.
    editor.commit_entry();
    EXPECT_EQ(rows(editor.items_list()), (std::vector<std::string>{"New Feed Item", "Older"}));
    EXPECT_EQ(editor.items_list().current_row(), 1) << "the retitled row stays chosen";
    EXPECT_EQ(editor.details_list().row_count(), 9);
    EXPECT_EQ(editor.details_list().current_row(), 0);

    editor.add_item();  // the cursor stays on the second row, which now holds the older first item
    // The new item pushes "Older" from row 1 to row 2, while the cursor keeps its row number and
    // so stands on another item.
    EXPECT_EQ(rows(editor.items_list()), (std::vector<std::string>{"New Feed Item", "New Feed Item", "Older"}));
    EXPECT_EQ(editor.items_list().current_row(), 1);

    editor.items_list().focus_row(2);
    editor.show_item(2);
    editor.delete_item();
    EXPECT_EQ(rows(editor.items_list()), (std::vector<std::string>{"New Feed Item", "New Feed Item"}));
    // The list keeps the focus, and GTK puts a list's cursor on its first row when it has none:
    // the details follow it.
    EXPECT_EQ(editor.items_list().current_row(), 0);
    EXPECT_EQ(editor.details_list().row_count(), 9);
    // An item is chosen but none of its fields, so the entry field stays empty.
    EXPECT_EQ(editor.entry_field().GetValue(), "");

    // With nothing shown, typing into the field changes nothing.
    editor.entry_field().ChangeValue("stray");
    editor.commit_entry();
    EXPECT_EQ(editor.session().project->items[0][0].value, "New Feed Item");
    EXPECT_EQ(editor.session().project->items[1][0].value, "New Feed Item");
}

TEST_F(Builder, AudioFilesAreCheckedAndAssociated) {
    item_editor_screen& editor = podcast_editor();
    editor.add_item();
    editor.items_list().focus_row(0);
    editor.show_item(0);
    ASSERT_TRUE(editor.associate_button());

    // The space in the name is there to bring up the warning about renaming.
    const fs::path episode = audio_file("My Episode.ogg");
    chosen_file = episode;
    // The address is the typed text, a slash and the file name with its space turned into a dot:
    // "pod" and "My Episode.ogg" give "pod/My.Episode.ogg". The prompt is recorded with its
    // question first and an empty second part.
    EXPECT_EQ(boxes([&] { editor.associate_file(); }, wxID_OK, "pod"),
              (std::vector<shown>{
                  {"Please enter the URL at which this file will sit. Do not include the file name.", ""},
                  {"Warning.",
                   "For an RSS feed to be valid, file names may not contain spaces. We have recorded the link as "
                   "pod/My.Episode.ogg, but you will obviously need to rename the file to match."}}));
    // Refers into the project itself, so the checks below see what later calls change.
    const field_list& item = editor.session().project->items[0];
    // The size comes from the file and the type is that of an Ogg sound; the field is added behind
    // the item's other fields.
    EXPECT_EQ(item.back(),
              (project_field{"Media url", "pod/My.Episode.ogg", media_details{fs::file_size(episode), "audio/ogg"}}));
    EXPECT_EQ(editor.details_list().row_text(editor.details_list().row_count() - 1), "Media url");

    chosen_file = audio_file("second.ogg");
    // The typed address already ends in a slash, so none is added, unlike with "pod" above.
    boxes([&] { editor.associate_file(); }, wxID_OK, "https://example.org/media/");
    EXPECT_EQ(std::count_if(item.begin(), item.end(), [](const project_field& f) { return f.key == "Media url"; }), 1);
    EXPECT_EQ(item.back().value, "https://example.org/media/second.ogg") << "the second file replaces the first";

    const fs::path not_audio = home.home() / "media" / "song.mp3";
    // The extension is right and the content is not, which gets past the name check and fails on
    // opening.
    write_file(not_audio, "not audio at all");
    const fs::path folder_named_mp3 = home.home() / "media" / "x.mp3" / "notes.txt";
    write_file(folder_named_mp3, "text");
    // The cases follow the order of the checks: extension, then content, then address. song.OGG is
    // never created, so its message shows that the extension is judged before the file is opened,
    // and that capitals do not match. A directory called x.mp3 does not make the text file inside
    // it audio.
    const struct {
        const char* what;
        fs::path file;
        std::optional<std::string> typed;
        int answer;
        std::vector<shown> expected;
    } refused[] = {
        {"upper-case extension", home.home() / "media" / "song.OGG", "pod", wxID_OK,
         {{"OOPS!", (home.home() / "media" / "song.OGG").string() + " does not appear to be a wav, mp3, or ogg file."}}},
        {"only a folder named like audio", folder_named_mp3, "pod", wxID_OK,
         {{"OOPS!", folder_named_mp3.string() + " does not appear to be a wav, mp3, or ogg file."}}},
        {"not decodable", not_audio, "pod", wxID_OK,
         {{"OOPS!", not_audio.string() + " does not appear to be openable."}}},
        {"no address", episode, "", wxID_OK,
         {{"Please enter the URL at which this file will sit. Do not include the file name.", ""},
          {"OOPS!", "That is required."}}},
        {"question cancelled", episode, "pod", wxID_CANCEL,
         {{"Please enter the URL at which this file will sit. Do not include the file name.", ""}}},
    };
    // After each refusal the earlier address must still stand, so a failed attempt may not remove
    // the old media field first.
    for (const auto& r : refused) {
        chosen_file = r.file;
        EXPECT_EQ(boxes([&] { editor.associate_file(); }, r.answer, r.typed), r.expected) << r.what;
        EXPECT_EQ(item.back().value, "https://example.org/media/second.ogg") << r.what;
    }
    chosen_file.reset();
    EXPECT_TRUE(boxes([&] { editor.associate_file(); }).empty()) << "a cancelled file dialog does nothing";
}

TEST_F(Builder, TextProjectsHaveNoAudioButton) {
    start().create_feed(feed_kind::text);
    auto* wizard = top<channel_wizard_screen>();
    for (int i = 0; i < 4; ++i) type_field(*wizard, i, "v");
    wizard->name_field().ChangeValue("Notes");
    EXPECT_TRUE(boxes([&] { wizard->go_on(); }).empty());
    ASSERT_TRUE(top<item_editor_screen>());
    // The screen returns a null pointer here, so code that handles both kinds of project has to
    // test for it.
    EXPECT_EQ(top<item_editor_screen>()->associate_button(), nullptr);
}

TEST_F(Builder, ExportWritesTheFeedOrNamesTheProblem) {
    item_editor_screen& editor = podcast_editor();
    // The wizard made 13 channel fields and this is a 14th with a key already in use; export is
    // expected to drop it.
    editor.session().project->channel.push_back({"title", "repeated", std::nullopt});
    editor.add_item();
    // The new item already has a title, so the link is the first empty field. Export reports one
    // problem at a time and writes nothing.
    EXPECT_EQ(boxes([&] { editor.export_feed(); }),
              (std::vector<shown>{{"Error.", "you need to fill out link of item New Feed Item first."}}));
    EXPECT_EQ(editor.session().project->channel.size(), 13u) << "the repeated key went at once";
    EXPECT_FALSE(fs::exists(savepath / "Show.xml"));

    complete_item(editor, 0);
    // The missing sound is reported only after the typed fields are complete.
    EXPECT_EQ(boxes([&] { editor.export_feed(); }),
              (std::vector<shown>{{"Error.", "A file has yet to be associated with item New Feed Item."}}));
    chosen_file = audio_file("episode.ogg");
    boxes([&] { editor.associate_file(); }, wxID_OK, "https://example.org");
    EXPECT_EQ(boxes([&] { editor.export_feed(); }),
              (std::vector<shown>{{"Great!", "Your RSS has been successfully exported! you can find it at " +
                                                 (savepath / "Show.xml").string()}}));
    const parsed_feed parsed = feedparser::parse(read_file(savepath / "Show.xml"));
    EXPECT_FALSE(parsed.bozo);
    ASSERT_EQ(parsed.entries->size(), 1u);
    EXPECT_EQ(parsed.entries->front()["enclosures"][0]["href"], "https://example.org/episode.ogg");

    // A folder in the file's place: nothing is claimed.
    fs::remove(savepath / "Show.xml");
    // The exported file had to be removed first, since a directory cannot be created where a file
    // of that name stands.
    fs::create_directories(savepath / "Show.xml");
    EXPECT_EQ(boxes([&] { editor.export_feed(); }), (std::vector<shown>{{"Error.", "Unable to open save file."}}));
}

TEST_F(Builder, SaveFailureIsToldAndTheProjectStays) {
    item_editor_screen& editor = podcast_editor();
    editor.add_item();
    // A directory under the project's file name makes saving fail whatever rights the test runs
    // with.
    fs::create_directories(savepath / "Show.qrss");
    EXPECT_EQ(boxes([&] { editor.save(); }), (std::vector<shown>{{"Uh oh!", "I was unable to save the feed."}}));
    // The project must still count as unsaved, or cancelling later would drop it without a
    // question.
    EXPECT_TRUE(editor.session().unsaved_changes);
    EXPECT_EQ(editor.session().project->items.size(), 1u);
    // With the directory gone the same project saves, so the failure left nothing behind that
    // blocks a second try.
    fs::remove(savepath / "Show.qrss");
    EXPECT_EQ(boxes([&] { editor.save(); }), (std::vector<shown>{{"Great!", "Feed saved!"}}));
}

TEST_F(Builder, BackShowsTheProjectInItsWizardAndCancelAsksFirst) {
    item_editor_screen& editor = podcast_editor("Show");
    editor.add_item();
    editor.back();
    auto* wizard = top<channel_wizard_screen>();
    ASSERT_TRUE(wizard);
    // Three deep means main screen, start screen and wizard; were the editor still below, it would
    // be four.
    EXPECT_EQ(frame->screens().depth(), 3u) << "the wizard takes the editor's place above the start screen";
    // Just the address is compared here, as the editor itself must not be used any more.
    EXPECT_FALSE(frame->screens().is_open(&editor));
    EXPECT_EQ(wizard->name_field().GetValue(), "Show");
    EXPECT_EQ(wizard->entry_field().GetValue(), "v title");

    // Unsaved: the question comes, and No keeps everything.
    EXPECT_EQ(boxes([&] { wizard->cancel(); }, wxID_NO),
              (std::vector<shown>{{"Confirmation.",
                                   "This feed has changes that have not been saved. Do you want to leave it and lose "
                                   "them?"}}));
    // It has to be the same wizard object, not a new one built from the project.
    ASSERT_EQ(top<channel_wizard_screen>(), wizard);

    // A name changed on the way back is taken over by go_on(), while the items wait in the
    // session.
    wizard->name_field().ChangeValue("Renamed");
    EXPECT_TRUE(boxes([&] { wizard->go_on(); }).empty());
    auto* back_again = top<item_editor_screen>();
    ASSERT_TRUE(back_again);
    EXPECT_EQ(back_again->items_list().row_count(), 1) << "the items come back";
    EXPECT_EQ(back_again->session().project->name, "Renamed");
    boxes([&] { back_again->save(); });
    // The file follows the current name, so saving after the rename writes Renamed.qrss.
    EXPECT_TRUE(fs::exists(savepath / "Renamed.qrss"));

    // Saved and unchanged: Cancel leaves without a question and the project is gone.
    back_again->back();
    wizard = top<channel_wizard_screen>();
    EXPECT_TRUE(boxes([&] { wizard->cancel(); }).empty());
    ASSERT_TRUE(top<builder_start_screen>());
    EXPECT_FALSE(top<builder_start_screen>()->session().project);

    // A change made in the wizard itself also counts; Yes drops it.
    chosen_file = savepath / "Renamed.qrss";
    // Opening a saved project leads straight to the editor, and back() then shows its wizard.
    EXPECT_TRUE(boxes([&] { top<builder_start_screen>()->edit_feed(); }).empty());
    ASSERT_TRUE(top<item_editor_screen>());
    top<item_editor_screen>()->back();
    wizard = top<channel_wizard_screen>();
    // The new title is still just text in the entry field when cancel() runs, so cancel() has to
    // take it into account before it decides whether to ask.
    type_field(*wizard, 0, "new title");
    EXPECT_EQ(boxes([&] { wizard->cancel(); }, wxID_YES).size(), 1u);
    EXPECT_TRUE(top<builder_start_screen>());
}

TEST_F(Builder, OpeningAProjectFileChecksItFirst) {
    builder_start_screen& s = start();
    // Saved through the same function the editor's files come from, so that opening it later can
    // be compared with the original field by field.
    feed_project saved;
    saved.kind = feed_kind::text;
    saved.name = "Notes";
    saved.channel = channel_template(feed_kind::text);
    saved.items = {new_item(feed_kind::text, {}), new_item(feed_kind::text, {})};
    saved.items[1][0].value = "Second";
    save_project(saved, savepath);
    // The text is 18 bytes long, so "near byte 19" in the expected message is the place just past
    // its end.
    write_file(savepath / "Cut.qrss", "[\"text\", [[\"title\"");
    // The first five keys are those of a text feed. The sixth is not, and the message counts from
    // one, hence "Channel field 6".
    write_file(savepath / "Inject.qrss",
               "[\"text\", [[\"title\",\"\"],[\"link\",\"\"],[\"description\",\"\"],[\"homespace\",\"\"],"
               "[\"language\",\"en\"],[\"x><script\",\"\"]], [], \"Inject\"]");
    // The field lists are empty as well, yet the message is about the name.
    write_file(savepath / "Dotted.qrss", "[\"text\", [], [], \"a.b\"]");
    // Differs from the saved Notes.qrss in capitals alone, and the two exist side by side because
    // Linux file names are case-sensitive. It is empty, but the extension is what gets reported.
    write_file(savepath / "Notes.QRSS", "");
    const struct {
        const char* what;
        fs::path file;
        std::string message;
    } refused[] = {
        {"upper-case extension", savepath / "Notes.QRSS",
         (savepath / "Notes.QRSS").string() + " does not appear to be a Quillet RSS file!"},
        {"cut off", savepath / "Cut.qrss",
         (savepath / "Cut.qrss").string() +
             " could not be opened as a feed project. The file is not JSON text: it is damaged or cut off near byte 19."},
        {"markup as a key", savepath / "Inject.qrss",
         (savepath / "Inject.qrss").string() +
             " could not be opened as a feed project. Channel field 6 has the key \"x><script\", which a text feed does "
             "not have."},
        {"a dot in the name", savepath / "Dotted.qrss",
         (savepath / "Dotted.qrss").string() +
             " could not be opened as a feed project. The name is not valid: it must be filled out, without slashes, "
             "backslashes, dots, colons, control characters or spaces at either end."},
    };
    // A refused file must leave the session without a project, so that the start screen stays
    // usable for the next try.
    for (const auto& r : refused) {
        chosen_file = r.file;
        EXPECT_EQ(boxes([&] { s.edit_feed(); }), (std::vector<shown>{{"OOPS!", r.message}})) << r.what;
        EXPECT_EQ(top<builder_start_screen>(), &s) << r.what;
        EXPECT_FALSE(s.session().project) << r.what;
    }

    chosen_file = savepath / "Notes.qrss";
    EXPECT_TRUE(boxes([&] { s.edit_feed(); }).empty());
    auto* editor = top<item_editor_screen>();
    ASSERT_TRUE(editor);
    // Compares the whole project, so kind, name, channel and items all have to survive saving and
    // loading.
    EXPECT_EQ(*editor->session().project, saved);
    // Reading a file is no change; otherwise leaving at once would ask about losing work.
    EXPECT_FALSE(editor->session().unsaved_changes);
    EXPECT_EQ(rows(editor->items_list()), (std::vector<std::string>{"New Feed Item", "Second"}));
    // An opened project with items starts on its first one, with its details shown, while a new
    // item has to be chosen first.
    EXPECT_EQ(editor->items_list().current_row(), 0);
    EXPECT_EQ(editor->details_list().row_count(), 6) << "the first item's fields show";
    EXPECT_TRUE(editor->items_list().HasFocus());
}

TEST_F(Builder, ScreenReaderSeesEveryControlNamed) {
    state.run.version = "builder-" + std::to_string(getpid());
    // SetUp has already opened the window under the usual title, so a version changed now must be
    // put into the title by hand.
    frame->SetTitle(ui::frame_title(state.run.version, state.run.portable));
    const std::string title = frame->GetTitle().utf8_string();
    // The steps build on each other and must stay in this order: each one starts from the screen
    // the one before it left open.
    const std::vector<named_step> screens = {
        {"start screen", [&] { start(); }},
        {"text wizard", [&] { top<builder_start_screen>()->create_feed(feed_kind::text); }},
        {"podcast wizard",
         [&] {
             // Back to the start screen first, since that is where a wizard is created.
             top<channel_wizard_screen>()->cancel();
             top<builder_start_screen>()->create_feed(feed_kind::podcast);
         }},
        {"item editor",
         [&] {
             top<channel_wizard_screen>()->cancel();
             // podcast_editor() calls start(), which needs the main screen, so the builder is left
             // completely before it.
             top<builder_start_screen>()->leave();
             // One item gives the editor's list a row to show.
             podcast_editor().add_item();
         }},
    };
    expect_every_control_named(title, screens);
}

}  // namespace
