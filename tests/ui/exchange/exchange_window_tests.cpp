// Importing and exporting feed lists and the store upgrade, driven through the screens'
// handlers against feeds on loopback.
#include "ui_fixture.h"
#include "loopback_server.h"

#include "core/exchange/store_upgrade.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui/screens/exchange/add_several_screen.h"
#include "ui/screens/exchange/export_pick_screen.h"
#include "ui/screens/exchange/import_commands.h"
#include "ui/screens/exchange/import_progress_screen.h"
#include "ui/screens/exchange/store_upgrade_screen.h"
#include "ui/screens/main/feed_actions.h"

#include <unistd.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

using shown = dialog_answers::shown;

// The channel title becomes the feed's name when the import gives none, and the entry's title is
// what the upgrade test expects to find in newest_entry_title.
std::string feed_titled(const std::string& title) {
    return R"(<?xml version="1.0"?><rss version="2.0"><channel><title>)" + title +
           R"(</title><item><title>Newest</title></item></channel></rss>)";
}

// Each pair is address first, then title, although the title is written first in the outline.
// Nothing is escaped, so an & or a quote in either would break the XML.
std::string opml_of(const std::vector<std::pair<std::string, std::string>>& feeds) {
    std::string out = R"(<?xml version="1.0"?><opml version="1.0"><body>)";
    for (const auto& [address, title] : feeds) out += "<outline title=\"" + title + "\" xmlUrl=\"" + address + "\"/>";
    return out + "</body></opml>";
}

class Exchange : public WindowTest {
protected:
    // The main window with its heartbeat stopped, so no check runs behind the test.
    void open_still() {
        open();
        frame->pulse().stop();
    }
    // A second call with the same name replaces the first file, so a test that reuses list.opml
    // must be sure the earlier import has finished reading it.
    fs::path list_file(const std::string& content, const std::string& name = "list.opml") {
        const fs::path file = home.documents() / name;
        platform::write_file_atomically(file, content);
        return file;
    }
    // Imports the file and waits until the main screen is back; the boxes shown.
    std::vector<shown> import_and_wait(const fs::path& file, int answer = wxID_OK) {
        // The recorder must outlive the wait, as boxes come up while events are pumped. The same
        // answer is given to each box, whether it is a notice or a question.
        dialog_answers answers;
        answers.answer = answer;
        ui::import_feed_file(*frame, file);
        // import_feed_file puts the busy screen up before it returns, so the main screen is not on
        // top at first and this wait cannot end too early.
        EXPECT_TRUE(pump_until([&] { return main_is_on_top(); }, 30000));
        // Leaves time for a box that comes up only after the main screen is back.
        pump_for(50);
        return answers.seen;
    }
    // Collects only the boxes shown while the action itself runs; the recorder is gone when this
    // returns, so later ones are not in the result.
    std::vector<shown> act(ui::feed_action action) {
        dialog_answers answers;
        ui::run_feed_action(*frame, action);
        return answers.seen;
    }

    LoopbackServer server;
};

TEST_F(Exchange, ImportFilesNewFeedsAndSaysWhatBecameOfEachOne) {
    server.serve("/new", feed_titled("Brand New"));
    // The 404 stands for a feed that is a proper address but cannot be read at the moment.
    server.serve("/gone", "gone", "text/plain", 404);
    // Subscribed beforehand under another title and category, to show that an import does not
    // overwrite a feed the user already has.
    state.feeds.put(parsed(server.url("/mine"), "Mine", "favorite"));
    open_still();
    const fs::path file = list_file(opml_of({{server.url("/new"), "From the list"},
                                             {server.url("/mine"), "Mine again"},
                                             {server.url("/gone"), "Gone"},
                                             {"javascript:alert(1)", "Script"}}));
    // Of four outlines the script address is dropped, which leaves 3 found. One of those is
    // subscribed already, so 2 are imported, and one of these, /gone, could not be read. The
    // unreadable feed therefore counts as imported and is also listed with its reason.
    EXPECT_EQ(import_and_wait(file),
              (std::vector<shown>{
                  {"Information.", "3 feeds found in the file. Now importing.\n\n"
                                   "These were left out, as they are not web addresses:\njavascript:alert(1)"},
                  {"Finished!", "2 feeds were imported.\n\n1 of them could not be read just now and will be checked "
                                "again later:\n" +
                                    server.url("/gone") +
                                    ": Got response 404 while requesting the feed.\n\n1 of the feeds were subscribed "
                                    "already and were left as they were."},
              }));
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    // The title in the list wins over the channel's own, which is Brand New.
    EXPECT_EQ(state.feeds.get(server.url("/new"))->display_name, "From the list");
    EXPECT_EQ(state.feeds.get(server.url("/mine"))->category, "favorite");
    EXPECT_TRUE(tree().find_feed(server.url("/new")).IsOk()) << "the tree shows the new feed";
    EXPECT_TRUE(tree().find_feed(server.url("/gone")).IsOk()) << "the feed that could not be read is kept";
    // A feed that could not be read is filed under the category error instead of being lost.
    EXPECT_EQ(state.feeds.get(server.url("/gone"))->category, "error");
    EXPECT_TRUE(tree().HasFocus());
    EXPECT_EQ(state.feeds.size(), 3u);
}

TEST_F(Exchange, FilesThatHoldNoFeedsImportNothing) {
    open_still();
    const fs::path big = home.documents() / "big.opml";
    { std::ofstream(big) << ""; }
    // Growing the empty file gives it 104857600 bytes without the test having to build that
    // content in memory.
    fs::resize_file(big, 100u << 20);
    std::string many_big;
    // Each of the 100 outlines refers to an entity of 100000 characters, so a file of little more
    // than 100 KB would expand to about 10 million characters.
    for (int i = 0; i < 100; ++i) many_big += "<outline title=\"&big;\" xmlUrl=\"http://a.example/" + std::to_string(i) + "\"/>";
    // Each case pairs a file with the one box it must cause. The list_file calls run while the
    // array is built, so the files exist before the first import. The image case passes its length
    // of 16 because the text holds zero bytes, which would otherwise cut it short.
    const struct {
        const char* what;
        fs::path file;
        shown box;
    } cases[] = {
        {"missing", home.documents() / "none.opml", {"OOPS!", (home.documents() / "none.opml").string() + " openable."}},
        {"a folder", home.documents(), {"OOPS!", home.documents().string() + " openable."}},
        {"empty", list_file("", "empty.opml"), {"OOPS!", "No data retrieved!"}},
        {"no outline", list_file("<opml><body/></opml>", "bare.opml"), {"OOPS!", "No feeds to import!"}},
        {"binary", list_file(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "image.opml"),
         {"OOPS!", "No feeds to import!"}},
        {"cut short", list_file("<opml><body><outline title=\"Half\" xml", "cut.opml"),
         {"OOPS!", "No feeds to import!"}},
        {"harmful addresses only",
         list_file(opml_of({{"javascript:alert(1)", "a"}, {"file:///etc/passwd", "b"}}), "bad.opml"),
         {"OOPS!", "No feeds to import!\n\nThese were left out, as they are not web addresses:\n"
                   "javascript:alert(1)\nfile:///etc/passwd"}},
        {"100 MB", big, {"OOPS!", big.string() + " is too large to be a list of feeds."}},
        {"entities that expand it many times",
         list_file("<!DOCTYPE opml [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><opml><body>" + many_big +
                       "</body></opml>",
                   "expanding.opml"),
         {"OOPS!", "This file is not read: its entities would make it many times larger than it is, as a file made "
                   "to exhaust memory does."}},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the box of one file from being counted for the next.
        dialog_answers answers;
        ui::import_feed_file(*frame, c.file);
        EXPECT_TRUE(top<ui::busy_screen>()) << c.what << ": the file is read on a worker, not the window thread";
        // The box is shown by the time the busy screen has gone, so the recorder can be read
        // straight after this wait.
        ASSERT_TRUE(pump_until([&] { return !top<ui::busy_screen>(); }, 10000)) << c.what;
        EXPECT_EQ(answers.seen, std::vector<shown>{c.box}) << c.what;
        EXPECT_TRUE(main_is_on_top()) << c.what;
    }
    // After all the refused files no worker is left behind and no feed, not even a partial one,
    // has been added.
    EXPECT_EQ(state.workers.running(), 0);
    EXPECT_EQ(state.feeds.size(), 0u);
}

TEST_F(Exchange, ATakenNameIsAskedAboutOnTheWindowThread) {
    server.serve("/a", feed_titled("Daily"));
    server.serve("/b", feed_titled("Daily"));
    // The name is taken both in the feeds in memory and in the store on disk before the first
    // import starts.
    state.feeds.put(parsed("https://old.example/daily", "Daily", "rss"));
    save_feed(state.store, "https://old.example/daily");
    open_still();
    const std::string question = "A feed named Daily already exists. Are you sure you wish to add it again?";
    // The list gives an empty title, so the name comes from the fetched feed, and the clash on
    // Daily shows up only once the worker has read it. The boxes are the count, the question and
    // the result, which puts the question at index 1.
    auto seen = import_and_wait(list_file(opml_of({{server.url("/a"), ""}})), wxID_YES);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (shown{"Confirmation.", question}));
    EXPECT_EQ(seen[2], (shown{"Finished!", "1 feeds were imported."}));
    // Yes keeps both feeds: the new one gets a folder title with a number added, so the two do not
    // share a folder.
    EXPECT_EQ(state.feeds.get(server.url("/a"))->folder_title, "Daily(1)");

    seen = import_and_wait(list_file(opml_of({{server.url("/b"), ""}})), wxID_NO);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (shown{"Confirmation.", question}));
    // No leaves the feed out and counts it apart from the imported ones, so the total reads 0 and
    // not a failure.
    EXPECT_EQ(seen[2], (shown{"Finished!", "0 feeds were imported.\n\n1 feeds were not added, as you chose."}));
    EXPECT_FALSE(state.feeds.contains(server.url("/b")));
}

TEST_F(Exchange, OneImportAtATimeBehindAScreenWithoutKeys) {
    server.stall("/slow");
    open_still();
    dialog_answers answers;
    ui::import_feed_file(*frame, list_file(opml_of({{server.url("/slow"), "Slow"}})));
    // The busy screen comes first while the file is read; the progress screen replaces it only
    // after the box with the count.
    ASSERT_TRUE(pump_until([&] { return top<ui::import_progress_screen>() != nullptr; }, 10000));
    auto* progress = top<ui::import_progress_screen>();
    ASSERT_TRUE(progress);
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(progress->keys().empty());
    // The number already counts the feed being fetched, while the gauge stays at 0 until that feed
    // is done.
    EXPECT_EQ(progress->number_field().GetValue(), "1 of 1");
    EXPECT_EQ(progress->gauge().GetValue(), 0);
    ASSERT_TRUE(pump_until([&] { return !server.requests().empty(); }, 5000));
    const std::size_t depth = frame->screens().depth();
    // A second import is refused with false while the first runs, and the file route below is
    // refused too, without a box or a busy screen. Rewriting list.opml there does no harm, as the
    // first import has already read it.
    EXPECT_FALSE(ui::start_import(*frame, {{server.url("/other"), {}}}));
    ui::import_feed_file(*frame, list_file(opml_of({{server.url("/other"), "Other"}})));
    EXPECT_EQ(frame->screens().depth(), depth);
    EXPECT_EQ(top<ui::import_progress_screen>(), progress);
    EXPECT_EQ(answers.seen.size(), 1u) << "only the first import's box";
    frame->Close();  // closing stops the worker; the test's exit does not end the process
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(10)));
}

TEST_F(Exchange, AddSeveralTakesTheLinesThatAreAddresses) {
    server.serve("/a", feed_titled("Alpha"));
    server.serve("/b", feed_titled("Beta"));
    state.feeds.put(parsed("https://x.example/feed", "X", "rss"));
    open_still();
    select_category("Categories.");
    EXPECT_TRUE(act(ui::feed_action::add_several_feeds).empty());
    auto* screen = top<ui::add_several_screen>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(frame->GetMenuBar(), nullptr);

    // None of the three lines counts: the first has no scheme, the second is blank and the third
    // is not a web address.
    screen->addresses().ChangeValue("example.org/feed\n\n ftp://nope");
    dialog_answers refused;
    screen->save();
    EXPECT_EQ(refused.seen, (std::vector<shown>{{"Error!", "No valid URL's have been entered."}}));
    EXPECT_EQ(top<ui::add_several_screen>(), screen);
    // The text stays exactly as typed, leading space included, so that the user can correct it
    // instead of starting again.
    EXPECT_EQ(screen->addresses().GetValue(), "example.org/feed\n\n ftp://nope");

    // The spaces after the second address and the empty last line must not matter: two addresses
    // are found among these lines.
    screen->addresses().ChangeValue(server.url("/a") + "\nnot an address\n" + server.url("/b") + "  \n");
    dialog_answers answers;
    screen->save();
    ASSERT_TRUE(pump_until([&] { return main_is_on_top(); }, 30000));
    pump_for(50);
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Information.", "2 URL's found. Now processing."},
                                                {"Finished!", "2 feeds were imported."}}));
    // A typed address carries no title, so the name is taken from the feed itself.
    EXPECT_EQ(state.feeds.get(server.url("/a"))->display_name, "Alpha");
    EXPECT_EQ(state.feeds.get(server.url("/b"))->display_name, "Beta");
    EXPECT_EQ(frame->screens().depth(), 1u) << "the add-several screen is gone";
}

// Adds three known feeds to the import fixture. Alpha and Gamma share the category rss and Beta
// stands alone under podcast, which the category test relies on.
class Export : public Exchange {
protected:
    void SetUp() override {
        Exchange::SetUp();
        state.feeds.put(parsed("http://a.example/feed", "Alpha", "rss"));
        state.feeds.put(parsed("http://b.example/feed", "Beta", "podcast"));
        state.feeds.put(parsed("http://c.example/feed", "Gamma", "rss"));
    }
    // Goes through the main screen's command, as a menu entry would. The screen closes on submit,
    // so a second export has to call this again for a new one.
    ui::export_pick_screen& pick(ui::main_command command) {
        main().run(command);
        auto* screen = top<ui::export_pick_screen>();
        EXPECT_TRUE(screen);
        return *screen;
    }
    std::vector<std::string> rows(ui::export_pick_screen& s) {
        std::vector<std::string> out;
        for (int i = 0; i < s.list().row_count(); ++i) out.push_back(s.list().row_text(i).utf8_string());
        return out;
    }
    // Keeps the order of the chosen list, which can differ from the order of the rows on screen.
    static std::vector<std::string> titles(const std::vector<export_row>& chosen) {
        std::vector<std::string> out;
        for (const auto& r : chosen) out.push_back(r.title);
        return out;
    }
};

TEST_F(Export, PickListStartsAllCheckedAndChangesRowByRow) {
    open_still();
    auto& s = pick(ui::main_command::export_opml);
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(s.list().GetColumn(0)->GetTitle(), "Which feeds are you exporting?");
    EXPECT_EQ(rows(s), (std::vector<std::string>{"Checked Alpha", "Checked Beta", "Checked Gamma"}));
    EXPECT_EQ(s.list().current_row(), 0);

    s.toggle(0);
    EXPECT_EQ(rows(s), (std::vector<std::string>{"Unchecked Alpha", "Checked Beta", "Checked Gamma"}));
    s.toggle(0);
    // Unchecking takes Alpha out of the chosen list and checking it again adds it at the end,
    // while its row stays first. The export follows the order of choosing.
    EXPECT_EQ(titles(s.chosen()), (std::vector<std::string>{"Beta", "Gamma", "Alpha"})) << "checked again: last";

    // With every row checked this clears them all; from none it checks all again, in row order,
    // which also undoes the changed order from before.
    s.toggle_all();
    EXPECT_TRUE(s.chosen().empty());
    EXPECT_EQ(rows(s), (std::vector<std::string>{"Unchecked Alpha", "Unchecked Beta", "Unchecked Gamma"}));
    s.toggle_all();
    EXPECT_EQ(titles(s.chosen()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    // Gamma is unchecked first so that the two rss feeds differ. The category toggle then flips
    // each row by itself: Alpha goes off and Gamma comes on, instead of both taking one state.
    // Beta, under podcast, is untouched.
    s.toggle(2);
    pick_from_menus("rss");
    s.toggle_category();
    // The menu names each category once, though two feeds are under rss, and podcast comes first
    // although an rss feed heads the list.
    EXPECT_EQ(menus_shown.back(), (std::vector<std::string>{"podcast", "rss"}));
    EXPECT_EQ(rows(s), (std::vector<std::string>{"Unchecked Alpha", "Checked Beta", "Checked Gamma"}));
    EXPECT_EQ(titles(s.chosen()), (std::vector<std::string>{"Beta", "Gamma"}));
}

TEST_F(Export, SubmittingWritesTheChosenFeedsAndSaysWhere) {
    open_still();
    auto& opml = pick(ui::main_command::export_opml);
    opml.toggle(1);
    dialog_answers answers;
    opml.submit();
    const fs::path opml_file = savepath / "Feeds from Quillet rSS.opml";
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Great!", "2 feeds exported  to " + opml_file.string() + "."}}));
    EXPECT_TRUE(main_is_on_top());
    const std::string written = read_file(opml_file);
    EXPECT_NE(written.find("xmlUrl=\"http://a.example/feed\""), std::string::npos);
    EXPECT_EQ(written.find("b.example"), std::string::npos);

    // A new pick list starts with all rows checked again, so Beta, unchecked for the OPML file, is
    // among the 3 feeds written here.
    auto& text = pick(ui::main_command::export_text);
    answers.seen.clear();
    text.submit();
    const fs::path text_file = savepath / "Feeds from Quillet rSS.txt";
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Great!", "3 feeds exported  to " + text_file.string() + "."}}));
    // The text form is one address to a line, each ended by a carriage return and a line feed, the
    // last one too.
    EXPECT_EQ(read_file(text_file), "http://a.example/feed\r\nhttp://b.example/feed\r\nhttp://c.example/feed\r\n");

    select_category("Categories.");
    menus_shown.clear();
    // The choice has to be arranged before the action menu is shown, since the menu is answered
    // while show_action_menu runs.
    pick_from_menus("Save your feeds to a .OPML file.");
    main().show_action_menu();
    EXPECT_TRUE(top<ui::export_pick_screen>()) << "the action menu's entry";
}

TEST_F(Export, AFileThatCannotBeWrittenIsReported) {
    open_still();
    // Removed only after the window is open, so that nothing done at opening can put the folder
    // back before the export.
    fs::remove_all(savepath);
    auto& s = pick(ui::main_command::export_text);
    dialog_answers answers;
    s.submit();
    EXPECT_EQ(answers.seen, (std::vector<shown>{{"Error!", "Unable to open file for writing."}}));
    // The export reports the failure and does not create the missing folder on its own.
    EXPECT_FALSE(fs::exists(savepath));
}

class Upgrade : public Exchange {
protected:
    // A record as an older version left it: no category, no newest-entry title.
    void older_record(const std::string& path, const std::string& name) {
        feed_record r;
        r.key = server.url(path);
        r.folder_title = name;
        r.display_name = name;
        // An hour ahead, so the feed is not due for an ordinary check. These tests do not stop the
        // pulse, and such a check could fetch the feed in place of the upgrade.
        r.next_check_due = epoch_seconds() + 3600;
        state.feeds.put(r);
    }
};

TEST_F(Upgrade, OlderRecordsAreCompletedBeforeTheMainScreen) {
    server.serve("/old", feed_titled("Old One"));
    older_record("/old", "Old One");
    state.feeds.put(parsed("https://x.example/feed", "Current", "rss"));
    // With a category and now a newest-entry title this record is complete, so the upgrade has
    // only /old to deal with.
    state.feeds.update("https://x.example/feed", [](feed_record& r) { r.newest_entry_title = "x"; });
    // Must exist before the window opens, because the notice about older records comes up during
    // opening.
    dialog_answers answers;
    open_over_older_records();
    auto* upgrade = top<ui::store_upgrade_screen>();
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->screens().depth(), 1u) << "no main screen yet";
    ASSERT_TRUE(pump_until([&] { return top<ui::main_screen>() != nullptr; }, 30000));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].caption, "OOPS!");
    EXPECT_TRUE(answers.seen[0].message.starts_with("Some of your feeds seem to be running on the 3.5 format."));
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    const auto r = state.feeds.get(server.url("/old"));
    // Both gaps are filled from the fetched feed: the category becomes rss and the title is that
    // of its one entry.
    EXPECT_EQ(r->category, "rss");
    EXPECT_EQ(r->newest_entry_title, "Newest");
    EXPECT_FALSE(needs_store_upgrade(state));
    // The pulse runs once the main screen is there, so ordinary checks take over after the
    // upgrade.
    EXPECT_TRUE(frame->pulse().running());
    EXPECT_TRUE(tree().find_feed(server.url("/old")).IsOk());
}

TEST_F(Upgrade, TheWindowStaysOpenWhileTheUpgradeRuns) {
    server.stall("/slow");
    older_record("/slow", "Slow");
    dialog_answers answers;
    open_over_older_records();
    ASSERT_TRUE(pump_until([&] { return !server.requests().empty(); }, 10000));
    // Drops the notice shown at opening, so that only the warning caused by closing is compared.
    answers.seen.clear();
    frame->Close();
    // wx deletes a closed window later, from its event loop, so events are pumped before checking
    // that the window is still there.
    pump_for(100);
    EXPECT_TRUE(frame) << "the window was not closed";
    EXPECT_FALSE(exit_status);
    EXPECT_EQ(answers.seen,
              (std::vector<shown>{{"Warning.", "Your feeds are being upgraded. Please wait until that has finished."}}));
    EXPECT_TRUE(top<ui::store_upgrade_screen>());
    state.workers.request_stop();  // as closing would: the upgrade ends and the main screen comes
    ASSERT_TRUE(pump_until([&] { return top<ui::main_screen>() != nullptr; }, 10000));
}

TEST_F(Exchange, ScreenReaderSeesEveryControlNamed) {
    // The process id keeps this version apart from that of another test process, and it is set
    // before the window and its title are made.
    state.run.version = "exchange-" + std::to_string(getpid());
    server.stall("/slow");
    state.feeds.put(parsed("https://x.example/feed", "X", "rss"));
    open_still();
    const std::string title = frame->GetTitle().utf8_string();
    dialog_answers answers;
    // Each step after the first returns to the bottom screen before opening its own, so the
    // screens do not pile up. Leaving the import this way also stops its worker, whose fetch from
    // the stalled address would otherwise go on behind the upgrade screen.
    const std::vector<named_step> screens = {
        {"add several", [&] { frame->screens().open<ui::add_several_screen>(*frame); }},
        {"export pick list", [&] {
             frame->screens().close_to_bottom();
             main().run(ui::main_command::export_text);
         }},
        {"import progress", [&] {
             frame->screens().close_to_bottom();
             ui::start_import(*frame, {{server.url("/slow"), {}}});
         }},
        {"store upgrade", [&] {
             frame->screens().close_to_bottom();
             frame->screens().open<ui::store_upgrade_screen>(*frame, nullptr);
         }},
    };
    expect_every_control_named(title, screens);
    // Closes the last screen while the recorder and the server are still alive.
    frame->screens().close_to_bottom();
}

}  // namespace
