// The new-version dialog, the download window and the hand-over, with a stand-in
// maker's server and the dialogs answered by the test.
#include "updater_fixture.h"

#include <wx/button.h>

using namespace quillet;
using namespace quillet::testing;
using phase = updater::update_check::phase;
namespace fs = std::filesystem;

namespace {

// Spells out both versions, so a test that compares with it needs the program to run as 3.8.2 and
// the server to offer 3.9.
const std::string kAnnouncement =
    "A New version is available. You are running version 3.8.2 but version 3.9 is now available for download.";
const std::string kSuccess = "The download is now complete. We will now launch the installer for you and exit the program.";

// Looks at direct children only, in the order they were created; a button inside a nested panel is
// not found. Callers pick buttons by position, so that order counts. The parent keeps ownership of
// the pointers.
std::vector<wxButton*> buttons_of(wxWindow* parent) {
    std::vector<wxButton*> found;
    for (wxWindow* child : parent->GetChildren())
        if (auto* b = dynamic_cast<wxButton*>(child)) found.push_back(b);
    return found;
}

TEST_F(UpdaterTest, NoMakersSiteMeansNoCheck) {
    // The fixture's SetUp has set this variable, so it has to go before open() builds the main
    // window.
    unsetenv("QUILLET_MAKER_BASE");
    open();
    EXPECT_EQ(frame->updates(), nullptr);
    // Gives a check started by mistake the time to reach the server; without the wait the empty
    // request log would prove nothing.
    pump_for(50);
    EXPECT_TRUE(maker.server.requests().empty());
}

TEST_F(UpdaterTest, DialogReadsTheNotesAndNamesItselfAfterItsTitle) {
    open();
    int pages = 0;
    // Built directly, without a check or a server answer. The leading line break, the slash and
    // the trailing spaces in the notes show that the text arrives untrimmed and unsplit.
    auto* dialog = new ui::update_dialog(frame.get(), "3.8.2", {"3.9", "\nFirst change.\nSecond / third.  "},
                                         [&] { ++pages; });
    dialog->Show();
    pump_for(100);
    EXPECT_EQ(dialog->GetTitle().utf8_string(), kAnnouncement);
    EXPECT_EQ(dialog->GetName().utf8_string(), kAnnouncement);
    auto& notes = dialog->notes();
    EXPECT_EQ(notes.GetValue().utf8_string(), "\nFirst change.\nSecond / third.  ");
    EXPECT_EQ(notes.GetName(), "Changes.");
    // The caret stands before the first character, so reading starts at the top of the notes.
    EXPECT_EQ(notes.GetInsertionPoint(), 0);
    EXPECT_FALSE(notes.IsEditable());
    // Read-only must not mean unreachable: the notes have to stay a Tab stop.
    EXPECT_TRUE(notes.AcceptsFocusFromKeyboard());

    std::vector<std::string> labels;
    for (auto* b : buttons_of(dialog)) labels.push_back(b->GetLabel().utf8_string());
    // The order is part of the expectation, and the lookup of the third button below depends on
    // it.
    EXPECT_EQ(labels, (std::vector<std::string>{"Update now.", "Skip.",
                                                "Subscribe to the updates and new releases newsletter."}));
    auto* subscribe = buttons_of(dialog)[2];
    // Where the focus goes after it is up to the keys test, which owns the display.
    for (int i = 0; i < 2; ++i) {
        // Sends the click event straight to the button, without a real key or mouse. Doing it
        // twice shows that the button still works after its first use.
        wxCommandEvent press(wxEVT_BUTTON, subscribe->GetId());
        press.SetEventObject(subscribe);
        subscribe->ProcessWindowEvent(press);
        pump_for(20);
    }
    EXPECT_EQ(pages, 2);
    EXPECT_TRUE(dialog->IsShown()) << "subscribing leaves the dialog open";

    EXPECT_EQ(unnamed_focusable_controls(kAnnouncement), std::vector<std::string>{});
    // The dialog was shown without a modal loop, so no answer ends it and the test has to destroy
    // it itself.
    dialog->Destroy();
}

TEST_F(UpdaterTest, OnlyANewerVersionIsAnnounced) {
    const struct {
        const char* what;
        std::string body;
        int status;
        bool announced;
    } cases[] = {
        {"newer", "3.9/Faster checks.", 200, true},
        {"equal", "3.8.2/Nothing.", 200, false},
        {"older", "3.8.1/Older.", 200, false},
        {"error page", "<html>Error 500 / later</html>", 200, false},
        {"404", "3.9/x", 404, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        maker.version_file(c.body, c.status);
        dialog_answers answers;
        // Declining ends the check without a download, so an announced row and a silent one finish
        // in the same phase.
        answers.answer = wxID_NO;
        auto& checker = open_checking();
        ASSERT_TRUE(check_over(checker));
        EXPECT_FALSE(checker.polling()) << "the poll stops for good";
        // Has to be an ASSERT: the caption below is read from the first entry, which must exist.
        ASSERT_EQ(answers.seen.size(), c.announced ? 1u : 0u);
        if (c.announced) {
            EXPECT_EQ(answers.seen[0].caption, kAnnouncement);
        }
        EXPECT_EQ(checker.phase(), phase::ended);
        EXPECT_EQ(checker.downloads(), nullptr);
        // wxWidgets deletes a top-level window later, from its event loop. Pumping lets the old
        // window go before the next row opens another.
        frame->Destroy();
        pump_for(20);
    }
}

// The check comes with the main screen: while older records are upgraded, no question
// may come over the upgrade and take its focus.
TEST_F(UpdaterTest, TheCheckWaitsUntilTheStoreUpgradeHasEnded) {
    maker.version_file("3.9/Notes");
    // Holds back the server's answer for the older feed, which keeps the upgrade running until the
    // test opens the gate.
    answer_gate upgrade_fetch;
    maker.server.handle("/older.xml", [wait = upgrade_fetch.waiter()](const httplib::Request&, httplib::Response& res) {
        wait();
        res.set_content(R"(<rss version="2.0"><channel><title>Older</title><item><title>Newest</title></item>)"
                        "</channel></rss>",
                        "text/xml");
    });
    feed_record older;  // as an older version left it: no category, no newest title
    older.key = maker.server.url("/older.xml");
    older.folder_title = "Older";
    // An hour ahead, so no ordinary feed check falls due and the request seen for this feed comes
    // from the upgrade.
    older.next_check_due = epoch_seconds() + 3600;
    state.feeds.put(older);
    dialog_answers answers;
    answers.answer = wxID_NO;
    open_over_older_records();
    const auto asked_under = [&](const std::string& start) {
        return std::ranges::any_of(maker.server.requests(),
                                   [&](const logged_request& r) { return r.path.starts_with(start); });
    };
    // The request proves that the upgrade is under way; only then does the missing check below
    // mean anything.
    ASSERT_TRUE(pump_until([&] { return asked_under("/older.xml"); }, 10000));
    pump_for(400);  // longer than the check's poll
    EXPECT_EQ(frame->updates(), nullptr);
    EXPECT_FALSE(asked_under("/files/"));
    upgrade_fetch.open();
    // The checker is null until the main screen is there, so the pointer is tested before its
    // phase.
    ASSERT_TRUE(pump_until([&] { return frame->updates() && frame->updates()->phase() == phase::ended; }, 10000));
    std::vector<std::string> captions;
    for (const auto& seen : answers.seen) captions.push_back(seen.caption);
    // Compares the whole list, so the announcement must come last and only once.
    EXPECT_EQ(captions, (std::vector<std::string>{"OOPS!", kAnnouncement}));
    EXPECT_NE(top<ui::main_screen>(), nullptr);
}

TEST_F(UpdaterTest, PortableModeOpensTheSoftwarePageInstead) {
    maker.version_file("3.9/Notes");
    // Set before the main window opens, so the check runs in portable mode from its start.
    state.run.portable = true;
    dialog_answers answers;
    answers.answer = wxID_YES;
    auto& checker = open_checking();
    ASSERT_TRUE(check_over(checker));
    EXPECT_EQ(links, std::vector<std::string>{maker.base() + "/morvanesoftware.php"});
    EXPECT_EQ(checker.downloads(), nullptr);
    EXPECT_FALSE(fs::exists(installer_path()));
    EXPECT_FALSE(exit_status);
}

TEST_F(UpdaterTest, UpdateNowDownloadsChecksClosesAndHandsOver) {
    const std::string package(200 * 1024, 'p');
    const std::string name = updater::installer_file_name("Quillet RSS", "3.9");
    maker.version_file("3.9/Notes");
    maker.installer(name, package);
    // The package waits until the window is read: a busy machine could else finish the
    // download and close the program, checker and all, before the check's wait returns.
    answer_gate download;
    // Set after installer(), so that this held answer is the one served. It must send the same
    // bytes, or the download would not match the published checksum.
    maker.route(name, [wait = download.waiter(), package](const httplib::Request&, httplib::Response& res) {
        wait();
        res.set_content(package, "application/vnd.debian.binary-package");
    });
    // Both instance files must exist beforehand, or finding them gone later would prove nothing.
    write_file(state.run.pid_file, "1");
    write_file(state.run.check_file, "hi");
    dialog_answers answers;
    answers.answer = wxID_YES;
    auto& checker = open_checking();
    ASSERT_TRUE(check_over(checker));
    EXPECT_EQ(checker.phase(), phase::handed_over);
    ui::download_window* window = checker.downloads();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetTitle(), "Quillet RSS");
    EXPECT_EQ(window->GetName(), "Updating Quillet RSS to 3.9");
    EXPECT_EQ(window->gauge().GetName(), "File Progress");
    EXPECT_EQ(window->gauge().GetRange(), 100);

    // From here on the window and the checker must not be used: the hand-over closes the program
    // and they may go with it.
    download.open();
    ASSERT_TRUE(pump_until([&] { return exit_status.has_value(); }, 20000));
    EXPECT_EQ(*exit_status, 15);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1], (dialog_answers::shown{"Success!", kSuccess}));
    EXPECT_EQ(opened, std::vector<fs::path>{installer_path()});
    EXPECT_EQ(read_file(installer_path()), package);
    // Both flags were recorded inside the replaced opener, at the moment of the call, so they
    // prove the order and not just the final state.
    EXPECT_TRUE(settings_saved_before_opening) << "the close path saves first";
    EXPECT_TRUE(instance_files_gone_before_opening) << "and removes the instance files";
    EXPECT_EQ(state.workers.running(), 0) << "and stops the workers";
}

// When closing cannot save and the user would rather stay, nothing is handed over.
TEST_F(UpdaterTest, StayingOpenAfterTheDownloadStartsNothing) {
    maker.version_file("3.9/Notes");
    maker.installer(updater::installer_file_name("Quillet RSS", "3.9"), "package bytes");
    // A plain file in place of the folder makes saving fail, which brings up the error box on
    // closing.
    fs::remove_all(savepath);
    write_file(savepath, "a file where the save path should be");
    dialog_answers answers;
    // Picks the answer by caption as each dialog comes up: yes to the announcement and to
    // "Success!", no to "Critical Error!", which means staying open. That makes the three dialogs
    // counted below.
    answers.on_dialog = [&](wxDialog* dialog) {
        answers.answer = dialog->GetTitle() == "Critical Error!" ? wxID_NO : wxID_YES;
    };
    auto& checker = open_checking();
    ASSERT_TRUE(check_over(checker));
    wxWeakRef<ui::download_window> window = checker.downloads();
    // The weak reference turns null once the window is destroyed, so this waits for its end
    // without touching a dead pointer.
    ASSERT_TRUE(pump_until([&] { return !window; }, 20000));
    ASSERT_EQ(answers.seen.size(), 3u);
    EXPECT_EQ(answers.seen[1].caption, "Success!");
    EXPECT_EQ(answers.seen[2].caption, "Critical Error!");
    EXPECT_FALSE(exit_status);
    EXPECT_TRUE(opened.empty()) << "the installer is not started";
    EXPECT_EQ(read_file(installer_path()), "package bytes") << "it stays where the user can find it";
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(UpdaterTest, AFailedDownloadIsToldAndTheProgramRunsOn) {
    const std::string name = updater::installer_file_name("Quillet RSS", "3.9");
    const std::string bytes(64 * 1024, 'b');
    maker.version_file("3.9/Notes");
    const struct {
        const char* what;
        std::function<void()> serve;
        dialog_answers::shown told;
    } cases[] = {
        {"no installer",
         [&] {
             // The rows share one server, so each sets up its answers anew. Here the checksum
             // stays published and only the package itself is missing.
             maker.installer(name, bytes);
             maker.route(name, [](const httplib::Request&, httplib::Response& res) {
                 res.status = 404;
                 res.set_content("<html>Not found</html>", "text/html");
             });
         },
         {"Warning.", "Unable to download update."}},
        {"checksum mismatch", [&] { maker.installer(name, bytes, sha256_of("other bytes")); },
         {"Error!", "The downloaded update does not match the checksum published for it, so it was deleted."}},
        {"the line drops",
         [&] {
             maker.installer(name, bytes);
             maker.route(name, [&](const httplib::Request&, httplib::Response& res) {
                 res.set_content_provider(bytes.size(), "application/octet-stream",
                                          [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              // Promises 65536 bytes but sends 1000: the first
                                              // call, at offset 0, writes them, and the next, at
                                              // offset 1000, returns false and breaks the
                                              // connection.
                                              return offset == 0 && sink.write(bytes.data(), 1000);
                                          });
             });
         },
         {"Warning.",
          "The download of the update broke off before it was complete, and the partial file was deleted. Please try "
          "again later."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.serve();
        dialog_answers answers;
        answers.answer = wxID_YES;
        auto& checker = open_checking();
        ASSERT_TRUE(check_over(checker));
        // A quick failure may have closed the window already, within the check's last pump.
        wxWeakRef<ui::download_window> window = checker.downloads();
        ASSERT_TRUE(pump_until([&] { return !window; }, 20000)) << "the download window goes";
        // The announcement and then one message about the failure, nothing more.
        ASSERT_EQ(answers.seen.size(), 2u);
        EXPECT_EQ(answers.seen[1], c.told);
        EXPECT_TRUE(fs::is_empty(home.downloads())) << "no partial file stays";
        EXPECT_FALSE(exit_status);
        EXPECT_TRUE(main_is_on_top() && frame->IsShown()) << "the program runs on";
        frame->Destroy();
        pump_for(20);
    }
}

TEST_F(UpdaterTest, AnUnwritableDownloadsFolderShowsNoDownloadWindow) {
    maker.version_file("3.9/Notes");
    maker.installer(updater::installer_file_name("Quillet RSS", "3.9"), "bytes");
    fs::remove_all(home.downloads());
    write_file(home.downloads(), "a file where the folder should be");  // unwritable, even for root
    dialog_answers answers;
    answers.answer = wxID_YES;
    auto& checker = open_checking();
    ASSERT_TRUE(check_over(checker));
    // The folder problem shows before a window is made, yet the user is still told, in the second
    // dialog.
    EXPECT_EQ(checker.downloads(), nullptr);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1], (dialog_answers::shown{"Warning.", "Unable to download update."}));
    EXPECT_FALSE(exit_status);
}

TEST_F(UpdaterTest, ClosingTheDownloadWindowCancelsAndRemovesThePartialFile) {
    const std::string name = updater::installer_file_name("Quillet RSS", "3.9");
    const std::string bytes(64 * 1024, 'b');
    // The rest of the installer waits until the window is closed, however long the walk takes.
    answer_gate rest;
    maker.version_file("3.9/Notes");
    maker.installer(name, bytes);
    maker.route(name, [wait = rest.waiter(), bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(bytes.size(), "application/octet-stream",
                                 [wait, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // Sends 1000 of the 65536 bytes at once, so a partial file
                                     // exists; the next call then blocks at the gate.
                                     if (offset == 0) return sink.write(bytes.data(), 1000);
                                     wait();
                                     return false;
                                 });
    });
    dialog_answers answers;
    answers.answer = wxID_YES;
    auto& checker = open_checking();
    ASSERT_TRUE(check_over(checker));
    wxWeakRef<ui::download_window> window = checker.downloads();
    ASSERT_TRUE(window);
    // Copied now, because the window that knows the path is gone when the file is looked for
    // again.
    const fs::path partial = window->download().partial_file();
    ASSERT_TRUE(pump_until([&] { return window->download().received_bytes() > 0; }, 10000));
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_EQ(unnamed_focusable_controls("Updating Quillet RSS to 3.9"), std::vector<std::string>{});

    window->Close();
    EXPECT_FALSE(fs::exists(partial)) << "closing waits for the worker, which removes the file";
    ASSERT_TRUE(pump_until([&] { return !window; }, 5000));
    // Opened only after the window has gone, so the cancelling cannot have relied on the server
    // finishing. It also frees the server's blocked handler.
    rest.open();
    EXPECT_EQ(answers.seen.size(), 1u) << "nothing is told about a download the user stopped";
    EXPECT_TRUE(fs::is_empty(home.downloads()));
    EXPECT_FALSE(exit_status);
}

}  // namespace
