// The episode selector, the whole-archive download's screen and session, and the
// downloads manager, with the boxes answered by the test.
#include "downloads_fixture.h"

#include "ui/widgets/text_prompt.h"

#include <wx/stattext.h>

using namespace quillet;
using namespace quillet::testing;
using shown = dialog_answers::shown;
namespace fs = std::filesystem;

namespace {

// Checks the episode selector, the whole-archive download and the downloads manager by calling
// their handlers and sending them events, with every box answered by `dialog_answers`. The archive
// tests choose episodes in the selector, let the session download from loopback and compare the
// end message, the files and the requests the server saw. The manager tests build download folders
// on disk, open the screen over them and check that tree, files and information table agree after
// each change. This offer gives A and C season "2" and B season "10", a pair that sorts
// differently as text than as numbers.
downloads::archive_offer offer_with_seasons() {
    return {{{"a", "a", "A", std::string("2")}, {"b", "b", "B", std::string("10")}, {"c", "c", "C", std::string("2")}},
            {"2", "10"}};
}

// Sends the event a double click or Enter would cause, so the list's own binding is tested too.
// The row must exist, since it is turned into an item.
void activate(ui::keyed_list& list, int row) {
    wxDataViewEvent event(wxEVT_DATAVIEW_ITEM_ACTIVATED, &list, list.RowToItem(row));
    list.ProcessWindowEvent(event);
    pump_for(10);
}

// ---- the episode selector

TEST_F(DownloadsTest, SelectorRowsButtonsAndSeasons) {
    // Shown without being modal, so the test keeps control between clicks; `Destroy()` deletes it
    // at the end.
    auto* dialog = new ui::episode_selector_dialog(frame.get(), offer_with_seasons());
    dialog->SetTitle(wxString::FromUTF8("Selector " + state.run.version));  // unique for the walk
    dialog->Show();
    pump_for(100);
    ui::keyed_list& list = dialog->list();
    EXPECT_EQ(list.GetName(), "Which files would you like to download?");
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Checked A", "Checked B", "Checked C"}));
    EXPECT_EQ(list.current_row(), 0);
    EXPECT_EQ(button_labels(dialog), (std::vector<std::string>{"Toggle All.", "Toggle Season.", "Submit."}));

    activate(list, 0);
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Unchecked A", "Checked B", "Checked C"}));

    std::vector<std::string> season_menu;
    // Takes the place of the popup menu: it notes the labels in the order offered and returns the
    // id of season "2".
    dialog->pick_from_menu = [&](wxMenu& menu) {
        int picked = wxID_NONE;
        for (const auto* item : menu.GetMenuItems()) {
            season_menu.push_back(item->GetItemLabelText().utf8_string());
            if (season_menu.back() == "2") picked = item->GetId();
        }
        return picked;
    };
    click(*dialog->season_button());
    EXPECT_EQ(season_menu, (std::vector<std::string>{"10", "2"})) << "sorted by text";
    // Each episode of the season turns over by itself: A was unchecked and becomes checked, C goes
    // the other way, and B of season "10" is left alone.
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Checked A", "Checked B", "Unchecked C"}));
    EXPECT_EQ(dialog->selection().chosen().size(), 2u);

    // `wxID_NONE` is what a menu closed without a choice gives; it must change no row.
    dialog->pick_from_menu = [](wxMenu&) { return wxID_NONE; };
    click(*dialog->season_button());
    EXPECT_EQ(rows(list), (std::vector<std::string>{"Checked A", "Checked B", "Unchecked C"})) << "no choice";

    EXPECT_EQ(unnamed_focusable_controls(dialog->GetTitle().utf8_string()), std::vector<std::string>{});
    dialog->Destroy();
    pump_for(20);

    // With an empty season list the button is not created at all, so `season_button()` is null and
    // callers have to check it.
    ui::episode_selector_dialog plain(frame.get(), {{{"a", "a", "A", std::nullopt}}, {}});
    EXPECT_EQ(plain.season_button(), nullptr);
    EXPECT_EQ(button_labels(&plain), (std::vector<std::string>{"Toggle All.", "Submit."}));
}

TEST_F(DownloadsTest, WhateverClosesTheSelectorTheCheckedEpisodesAreTaken) {
    // Cancel is no way out of the download: both endings return the same choice. To download
    // nothing, the user has to uncheck the rows.
    for (const int ended_with : {wxID_OK, wxID_CANCEL}) {
        dialog_answers answers;
        answers.answer = ended_with;
        // Row 0 is A, which starts checked, so this unchecks it and leaves B and C. The cast to a
        // reference throws if some other dialog comes up.
        answers.on_dialog = [](wxDialog* d) { dynamic_cast<ui::episode_selector_dialog&>(*d).toggle_row(0); };
        const auto chosen = ui::choose_episodes(frame.get(), offer_with_seasons());
        ASSERT_EQ(chosen.size(), 2u);
        EXPECT_EQ(chosen[0].title, "B");
        EXPECT_EQ(chosen[1].title, "C");
    }
}

// ---- the whole-archive download

TEST_F(DownloadsTest, TheChosenEpisodesDownloadBehindTheirScreen) {
    dialog_answers answers;
    std::vector<std::string> offered;
    download_archive(answers, [&](ui::episode_selector_dialog& selector) {
        // Read before anything is toggled, so it records the initial state, in which every episode
        // is checked.
        offered = rows(selector.list());
        selector.toggle_row(0);
        // The choice starts as One, Two, Three. Unchecking One leaves Two, Three; checking it
        // again puts it at the end; unchecking Two then leaves Three, One, the order the requests
        // must show.
        selector.toggle_row(0);  // checked again: downloaded last
        selector.toggle_row(1);
    });
    EXPECT_EQ(offered, (std::vector<std::string>{"Checked One", "Checked Two", "Checked Three"}));
    auto* screen = top<ui::archive_screen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(session().running());
    std::vector<std::string> texts;
    // Only the feed's name is shown as static text; the gauges carry their labels as window names,
    // checked next.
    for (wxWindow* child : screen->panel()->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel().utf8_string());
    EXPECT_EQ(texts, std::vector<std::string>{"Downloading feed Show"});
    EXPECT_EQ(screen->file_gauge().GetName(), "File Progress");
    EXPECT_EQ(screen->archive_gauge().GetName(), "Archive progress.");
    EXPECT_TRUE(screen->file_gauge().AcceptsFocusFromKeyboard());
    EXPECT_EQ(button_labels(screen->panel()),
              (std::vector<std::string>{"Abort.", "Close window but continue download."}));
    EXPECT_EQ(frame->GetMenuBar(), nullptr);

    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(main_is_on_top());
    // The selector is the first box and the end message the second.
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1], (shown{"Information.", "The download has completed. Episodes downloaded: 2. Already "
                                                      "complete: 0. Failed: 0."}));
    EXPECT_EQ(read_file(downloads() / "Three.mp3"), "/three.mp3 audio");
    EXPECT_EQ(read_file(downloads() / "One.mp3"), "/one.mp3 audio");
    EXPECT_FALSE(fs::exists(downloads() / "Two.mp3"));
    // In the order chosen: the row checked again came last.
    std::vector<std::string> asked;
    for (const auto& r : server.requests()) asked.push_back(r.path);
    EXPECT_EQ(asked, (std::vector<std::string>{"/three.mp3", "/one.mp3"}));
    // The table maps an episode's address to the file name it was saved under, which is how a
    // later rename can be followed.
    EXPECT_EQ(read_info_table(savepath / "Show").value(server.url("/one.mp3"), ""), "One.mp3");
}

TEST_F(DownloadsTest, NothingToDownloadIsSaidAndNothingChosenStartsNothing) {
    // The entry's only link is a page with no type, so it counts as no episode and the selector
    // never opens.
    put_feed({{{"title", "Page"}, {"links", ordered_json::array({{{"href", "https://show.test/p"}}})}}});
    dialog_answers answers;
    download_archive(answers);
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Error.", "Unable to download archive. No episodes found."}}));

    put_feed({entry("One", "/one.mp3", "1")});
    // Cleared so that the next count covers the second attempt alone.
    answers.seen.clear();
    // All rows start checked, so one Toggle All leaves none chosen.
    download_archive(answers, [](ui::episode_selector_dialog& selector) { selector.toggle_all(); });
    EXPECT_EQ(answers.seen.size(), 1u) << "the selector only";
    EXPECT_FALSE(session().running());
    EXPECT_TRUE(main_is_on_top());
    EXPECT_FALSE(fs::exists(downloads())) << "nothing chosen, nothing made";

    // A feed whose parse cannot be had offers nothing and says nothing.
    auto unavailable = record("http://feeds.test/gone", "Gone", "podcast", false);
    state.feeds.put(unavailable);
    // The feed was put in the store after the window opened, so the tree needs redrawing before
    // the new row can be selected.
    main().redraw_tree();
    answers.seen.clear();
    select("http://feeds.test/gone");
    ui::run_feed_action(*frame, ui::feed_action::download_archive);
    EXPECT_TRUE(answers.seen.empty());
}

TEST_F(DownloadsTest, ADownloadsFolderThatCannotBeMadeIsTold) {
    // A plain file where the folder belongs makes creating the directory fail, whatever rights the
    // test runs with.
    quillet::testing::write_file(savepath / "Show" / "downloads", "a file in the way");
    dialog_answers answers;
    download_archive(answers);
    // The selector still comes first; the folder is only made once a choice exists, so the error
    // follows it.
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1], (shown{"Error!", "The path " + (savepath / "Show").string() +
                                                    "/downloads could not be created. The link could not be "
                                                    "downloaded."}));
    EXPECT_FALSE(session().running());
}

TEST_F(DownloadsTest, HiddenTheDownloadGoesOnAndTheCommandBringsItBack) {
    // The first episode arrives slowly, which keeps the session running through all the screen
    // changes below.
    server.trickle("/one.mp3", std::string(40000, 'x'), 1000, 50);
    dialog_answers answers;
    download_archive(answers);
    ASSERT_NE(top<ui::archive_screen>(), nullptr);
    click(top<ui::archive_screen>()->hide_button());
    EXPECT_TRUE(main_is_on_top());
    EXPECT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(session().running());

    // Again while it runs: its screen comes back, with no new choice to make.
    const auto boxes_before = answers.seen.size();
    // The callback would uncheck everything if a selector opened, but none does: the count of
    // boxes stays the same and the session goes on.
    download_archive(answers, [](ui::episode_selector_dialog& selector) { selector.toggle_all(); });
    EXPECT_EQ(answers.seen.size(), boxes_before);
    ASSERT_NE(top<ui::archive_screen>(), nullptr);
    EXPECT_TRUE(session().running());

    // Ending while hidden, with the user on another screen: only the box, the screen stays.
    click(top<ui::archive_screen>()->hide_button());
    main().run(ui::main_command::view_downloads);
    ASSERT_NE(top<ui::downloads_screen>(), nullptr);
    // Clearing is refused outright while an archive download runs, without a confirmation, and the
    // deletion screen must not appear.
    click(top<ui::downloads_screen>()->clear_button());
    EXPECT_EQ(answers.seen.back(), (shown{"Error.", "A whole-archive download is running. Abort it or let it "
                                                    "finish before deleting all your downloads."}));
    EXPECT_EQ(top<ui::deletion_screen>(), nullptr);
    // Aborted once the first bytes are in, so there is a part to resume.
    ASSERT_TRUE(pump_until([&] { return fs::exists(downloads() / "One.mp3.partial"); }, 10000));
    session().abort();
    ASSERT_TRUE(wait_for_end());
    // The end message is raised over the manager, and closing it must not take the user away from
    // the screen they had moved to.
    EXPECT_NE(top<ui::downloads_screen>(), nullptr);
    EXPECT_TRUE(answers.seen.back().message.starts_with("The download was aborted. Episodes downloaded: 0."))
        << answers.seen.back().message;
    // Unfinished data is only ever seen under the `.partial` name, so the final name appearing
    // would mean a cut-off file had been taken as complete.
    EXPECT_FALSE(fs::exists(downloads() / "One.mp3"));
    EXPECT_TRUE(fs::exists(downloads() / "One.mp3.partial")) << "left to resume";
}

TEST_F(DownloadsTest, ClosingTheProgramStopsTheDownloadAndKeepsThePart) {
    server.trickle("/one.mp3", std::string(40000, 'x'), 1000, 50);
    dialog_answers answers;
    download_archive(answers);
    // Closing before any data has arrived would leave no part to keep, so the test waits for the
    // file first.
    ASSERT_TRUE(pump_until([&] { return fs::exists(downloads() / "One.mp3.partial"); }, 10000));
    const auto start = std::chrono::steady_clock::now();
    frame->close_program();
    EXPECT_EQ(exit_status, 0);
    // The server is still sending slowly at this point, so a quick return shows that the transfer
    // was broken off.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "stopped, not waited out";
    // No worker may outlive the close, since it could still touch state that is being torn down.
    EXPECT_EQ(state.workers.running(), 0);
    EXPECT_TRUE(fs::exists(downloads() / "One.mp3.partial"));
    EXPECT_FALSE(fs::exists(downloads() / "One.mp3"));
    // The one box is the selector from the start.
    EXPECT_EQ(answers.seen.size(), 1u) << "no end message after closing";
}

TEST_F(DownloadsTest, ArchiveScreenIsNamedForScreenReaders) {
    // A download that cannot finish keeps the screen in place during the walk; it is aborted at
    // the end so that no session runs on into the teardown.
    server.stall("/one.mp3");
    dialog_answers answers;
    download_archive(answers);
    ASSERT_NE(top<ui::archive_screen>(), nullptr);
    pump_for(300);
    EXPECT_EQ(unnamed_focusable_controls(title()), std::vector<std::string>{});
    session().abort();
    ASSERT_TRUE(wait_for_end());
}

// ---- the downloads manager

class DownloadsManager : public DownloadsTest {
protected:
    // Everything is on disk before the manager opens, as the tree is built from the folders then.
    // "Zed" also holds a directory, `sub`, which is listed like a file but cannot be deleted, and
    // "Empty" has no downloads and so gets no branch. The menu event is sent to the frame, which
    // tests the menu entry as well as the screen.
    void SetUp() override {
        DownloadsTest::SetUp();
        put("Show", "One.mp3", "one");
        put("Show", "Two.mp3", "two");
        put("Zed", "Only.mp3", "only");
        fs::create_directories(savepath / "Zed" / "downloads" / "sub");
        fs::create_directories(savepath / "Empty" / "downloads");
        // Only One.mp3 is given a table entry, as a downloaded episode would have, so the rename
        // test can see the name change there.
        change_info_table(savepath / "Show", [&](ordered_json& t) { t[server.url("/one.mp3")] = "One.mp3"; });
        wxCommandEvent menu_item(wxEVT_MENU, frame->menu_bar()->FindMenuItem("Feeds.", "View Downloads."));
        frame->ProcessWindowEvent(menu_item);
        screen = top<ui::downloads_screen>();
        ASSERT_NE(screen, nullptr);
    }
    void put(const std::string& folder, const std::string& name, const std::string& content) {
        quillet::testing::write_file(savepath / folder / "downloads" / name, content);
    }
    // Takes the first item with this label, so labels used here should occur once in the tree. A
    // missing label fails the test and leaves the selection as it was.
    void select_file(const std::string& label) {
        for (const auto& item : screen->tree().items())
            if (ui::downloads_tree_model::of(item)->label == label) return screen->tree().focus_item(item);
        ADD_FAILURE() << "no item " << label;
    }
    // An empty string means nothing is selected, for example after `UnselectAll()`.
    std::string selected_label() {
        const auto item = screen->tree().GetSelection();
        return item.IsOk() ? ui::downloads_tree_model::of(item)->label : "";
    }
    // Renames the selected file, typing `name` into the question (or cancelling it).
    std::vector<shown> rename_to(const std::string& name, int answer = wxID_OK) {
        dialog_answers answers;
        answers.answer = answer;
        // Runs for message boxes too, which is why the cast is checked: only the question for a
        // name has text to set.
        answers.on_dialog = [&](wxDialog* d) {
            if (auto* q = dynamic_cast<ui::text_prompt*>(d)) q->SetValue(wxString::FromUTF8(name));
        };
        screen->rename_selected();
        // The boxes come back in the order raised: the question first, then any error. A refusal
        // made before asking gives the error alone.
        return answers.seen;
    }
    std::vector<shown> delete_selected(int answer) {
        dialog_answers answers;
        answers.answer = answer;
        screen->delete_selected();
        return answers.seen;
    }

    ui::downloads_screen* screen = nullptr;
};

TEST_F(DownloadsManager, ListsFilesByFeedFolder) {
    // "Empty" is missing although its folder exists: a folder with nothing in it has no branch.
    EXPECT_EQ(tree_lines(screen->tree()), (std::vector<std::string>{"Feeds.", "  Show", "    One.mp3", "    Two.mp3",
                                                                     "  Zed", "    Only.mp3", "    sub"}));
    EXPECT_EQ(selected_label(), "Feeds.");
    EXPECT_EQ(screen->tree().GetName(), "downloads.");
    EXPECT_EQ(button_labels(screen->panel()), (std::vector<std::string>{"Clear all.", "Close."}));
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    pump_for(200);
    EXPECT_EQ(unnamed_focusable_controls(title()), std::vector<std::string>{});

    // Close is the last child of the panel, after "Clear all.".
    click(*dynamic_cast<wxButton*>(screen->panel()->GetChildren().back()));
    EXPECT_TRUE(main_is_on_top());
    EXPECT_NE(frame->GetMenuBar(), nullptr);
}

// Folders and files copied from a system that wrote Latin-1 are read as such: text the
// toolkit cannot show would be a row a screen reader reads as nothing.
TEST(DownloadsTreeModel, NamesThatAreNoUtf8AreShownAsText) {
    // The model is reference counted and the pointer takes over its first reference. No window is
    // needed, so the test uses no fixture.
    wxObjectDataPtr<ui::downloads_tree_model> model(new ui::downloads_tree_model);
    // A lone E9 byte is "é" in Latin-1 but is not valid UTF-8. The plain name is there to show
    // that ordinary names pass through unchanged.
    model->rebuild({{"Caf\xE9", {"\xE9t\xE9.mp3", "plain.mp3"}}});
    std::vector<std::string> shown;
    // Asks through `GetValue`, as the control does when it draws a row, since this is where the
    // text has to be showable.
    const auto show = [&](const ui::downloads_tree_model::node& n) {
        wxVariant value;
        model->GetValue(value, ui::downloads_tree_model::item(n), 0);
        shown.push_back(value.GetString().utf8_string());
    };
    const auto& folder = *model->root().children.at(0);
    show(folder);
    for (const auto& file : folder.children) show(*file);
    EXPECT_EQ(shown, (std::vector<std::string>{"Caf\u00e9", "\u00e9t\u00e9.mp3", "plain.mp3"}));
}

TEST_F(DownloadsManager, RenameMovesTheFileAndItsNameInTheTable) {
    select_file("One.mp3");
    // The name is taken exactly as typed: no `.mp3` is put back.
    auto boxes = rename_to("Renamed");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Please enter the new name for this file.");
    EXPECT_EQ(read_file(downloads() / "Renamed"), "one");
    // The address stays the key and only the file name behind it changes, so the episode can still
    // be matched to its file.
    EXPECT_EQ(read_info_table(savepath / "Show")[server.url("/one.mp3")], "Renamed");
    EXPECT_EQ(selected_label(), "Renamed");
    EXPECT_EQ(tree_lines(screen->tree())[2], "    Renamed");

    const std::string failed = "I was unable to rename the file, which is very bad! ";
    // Each case pairs what is typed with the boxes expected after the question: a name already
    // taken, a path out of the folder, an empty name, and a good name that is cancelled and so
    // brings no box.
    const struct {
        const char* typed;
        int answer;
        std::vector<shown> after_question;
    } cases[] = {
        {"Two.mp3", wxID_OK, {{"Error.", failed + "A file of that name already exists."}}},
        {"../x", wxID_OK, {{"Error.", failed + "A file name cannot be empty, \".\" or \"..\", and cannot hold \"/\"."}}},
        {"", wxID_OK, {{"Error.", failed + "A file name cannot be empty, \".\" or \"..\", and cannot hold \"/\"."}}},
        {"Cancelled.mp3", wxID_CANCEL, {}},
    };
    for (const auto& c : cases) {
        boxes = rename_to(c.typed, c.answer);
        // The first box is the question itself, so the comparison starts at the second.
        EXPECT_EQ(std::vector<shown>(boxes.begin() + 1, boxes.end()), c.after_question) << c.typed;
        EXPECT_EQ(read_file(downloads() / "Renamed"), "one") << c.typed;
        EXPECT_EQ(selected_label(), "Renamed");
    }

    // For a folder, or with nothing selected, the refusal comes in place of the question, so the
    // typed name is never used.
    select_file("Show");
    EXPECT_EQ(rename_to("x"), (std::vector<shown>{{"Error.", failed + "Only a file can be renamed."}}));
    screen->tree().UnselectAll();
    EXPECT_EQ(rename_to("x"), (std::vector<shown>{{"Error.", "Select a download first."}}));
}

TEST_F(DownloadsManager, DeleteAsksFirstAndTakesEmptyBranchesAway) {
    select_file("One.mp3");
    // Answering no must leave the file, and the question is the only box.
    EXPECT_EQ(delete_selected(wxID_NO), (std::vector<shown>{{"Confirmation.", "Are you sure you want to delete this file?"}}));
    EXPECT_TRUE(fs::exists(downloads() / "One.mp3"));

    delete_selected(wxID_YES);
    EXPECT_FALSE(fs::exists(downloads() / "One.mp3"));
    // The selection moves on to the neighbour that is left, so the user does not lose their place
    // in the tree.
    EXPECT_EQ(selected_label(), "Two.mp3");
    select_file("Only.mp3");
    delete_selected(wxID_YES);
    select_file("sub");
    // Confirmed like a file, but the removal fails because `sub` is a directory; a second box says
    // so and the directory stays.
    EXPECT_EQ(delete_selected(wxID_YES), (std::vector<shown>{{"Confirmation.", "Are you sure you want to delete this file?"},
                                                             {"Aw, sad times!", "I couldn't delete the file."}}));
    EXPECT_TRUE(fs::is_directory(savepath / "Zed" / "downloads" / "sub"));
    select_file("Two.mp3");
    delete_selected(wxID_YES);
    // "Show" lost both of its files and its branch with them. "Zed" keeps its branch because `sub`
    // is still listed under it.
    EXPECT_EQ(tree_lines(screen->tree()), (std::vector<std::string>{"Feeds.", "  Zed", "    sub"}));
    EXPECT_TRUE(fs::is_directory(downloads())) << "the folder stays";

    // A branch raises no box at all, neither question nor error, which sets it apart from having
    // nothing selected.
    select_file("Zed");
    EXPECT_TRUE(delete_selected(wxID_YES).empty()) << "a branch is not deleted";
    screen->tree().UnselectAll();
    EXPECT_EQ(delete_selected(wxID_YES), (std::vector<shown>{{"Error.", "Select a download first."}}));
}

TEST_F(DownloadsManager, ClearAllCountsWhatWentAndWhatStayed) {
    // The same object answers both rounds; changing `answer` between them turns the refusal into a
    // yes.
    dialog_answers answers;
    answers.answer = wxID_NO;
    click(screen->clear_button());
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Confirmation.", "Are you sure you want to delete all your downloads?"}}));
    EXPECT_EQ(top<ui::downloads_screen>(), screen);

    answers.answer = wxID_YES;
    click(screen->clear_button());
    auto* deleting = top<ui::deletion_screen>();
    ASSERT_NE(deleting, nullptr);
    EXPECT_EQ(deleting->gauge().GetName(), "Deletion Progress");
    EXPECT_TRUE(deleting->gauge().AcceptsFocusFromKeyboard());
    // Deleting goes on behind its own screen, so the test pumps events until the manager is on top
    // again, and it must be the same object as before.
    ASSERT_TRUE(pump_until([&] { return top<ui::downloads_screen>() == screen; }, 5000));
    // One.mp3, Two.mp3 and Only.mp3 make the three deleted files; the directory `sub` is the one
    // error.
    EXPECT_EQ(answers.seen.back(), (shown{"All done!", "A total of 3 files were deleted. 1 errors occurred."}));
    // The tree is rebuilt from what is left on disk, so the entry that failed is still offered.
    EXPECT_EQ(tree_lines(screen->tree()), (std::vector<std::string>{"Feeds.", "  Zed", "    sub"}));
    EXPECT_TRUE(screen->tree().HasFocus());
}

}  // namespace
