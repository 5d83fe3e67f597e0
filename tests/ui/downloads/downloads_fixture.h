// A main window with one podcast feed whose episodes a loopback server serves, for the
// whole-archive download and the downloads manager.
#pragma once

#include "core/downloads/archive_download.h"
#include "core/store/info_table.h"
#include "loopback_server.h"
#include "ui/screens/downloads/archive_screen.h"
#include "ui/screens/downloads/archive_session.h"
#include "ui/screens/downloads/deletion_screen.h"
#include "ui/screens/downloads/downloads_screen.h"
#include "ui/screens/downloads/downloads_tree.h"
#include "ui/screens/downloads/episode_selector_dialog.h"
#include "ui/screens/main/feed_actions.h"
#include "ui/widgets/keyed_list.h"
#include "ui_fixture.h"

#include <wx/button.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillet::testing {

// Opens a main window on a single podcast feed, "Show", whose three episodes are served from
// loopback, and gives the download tests their common steps. `SetUp` stores the feed and serves
// the audio before the window opens, then stops the periodic check. `download_archive` selects the
// feed and runs the action, with the test's callback working the episode selector; `wait_for_end`
// then pumps events until the session stops. The remaining helpers turn lists, buttons and the
// downloads tree into plain strings to compare.
class DownloadsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A box that no test has prepared for fails the test and names itself by its title.
        fallback.on_dialog = [](wxDialog* d) { ADD_FAILURE() << "unexpected dialog " << d->GetTitle(); };
        state.run.version = "downloads-" + std::to_string(::getpid()) + "-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // One and Three share season "1" and Two is alone in "2".
        put_feed({entry("One", "/one.mp3", "1"), entry("Two", "/two.mp3", "2"), entry("Three", "/three.mp3", "1")});
        std::filesystem::create_directories(savepath / "Show");
        for (const char* path : {"/one.mp3", "/two.mp3", "/three.mp3"}) server.serve(path, std::string(path) + " audio", "audio/mpeg");
        open();
        frame->pulse().stop();  // no check may start behind the test's back
        // Short timeouts, so that a server which stops sending is given up after 2 seconds and
        // does not hold up the whole run.
        frame->archive().limits = {{.connect_timeout_s = 5, .stall_timeout_s = 2}, 5};
    }

    // Each entry carries a web page link ahead of its audio link, so the download has to choose by
    // type; taking the first link would fetch the page.
    ordered_json entry(const std::string& title, const std::string& path, const std::string& season) {
        return {{"title", title},
                {"itunes_season", season},
                {"links", ordered_json::array({{{"href", "https://show.test/page"}, {"type", "text/html"}},
                                               {{"href", server.url(path)}, {"type", "audio/mpeg"}}})}};
    }
    void put_feed(std::vector<ordered_json> entries) {
        auto r = parsed(key, "Show", "podcast", ordered_json{{"title", "Show"}});
        // The parse is shared and const, so it is copied, given the new entries and wrapped in a
        // new pointer. The record must hold a whole parse, as the result is dereferenced
        // unchecked.
        parsed_feed f = *r.feed.whole();
        f.entries = std::move(entries);
        r.feed = std::make_shared<const parsed_feed>(f);
        state.feeds.put(r);
    }

    // Runs the action menu's "Download entire archive." on the feed, with the selector
    // (and every box) answered through `answers`.
    void download_archive(dialog_answers& answers, std::function<void(ui::episode_selector_dialog&)> choose = {}) {
        // Replaces any handler the test had set on `answers`. The callback also runs for boxes
        // that are not the selector, hence the cast; with no `choose` the selector keeps its
        // initial choice.
        answers.on_dialog = [choose](wxDialog* d) {
            if (auto* selector = dynamic_cast<ui::episode_selector_dialog*>(d); selector && choose) choose(*selector);
        };
        select(key);
        ui::run_feed_action(*frame, ui::feed_action::download_archive);
    }
    ui::archive_session& session() { return frame->archive(); }
    // Gives up after 20 seconds and returns false, so callers assert on it.
    bool wait_for_end() { return pump_until([&] { return !session().running(); }, 20000); }

    std::filesystem::path downloads() { return savepath / "Show" / "downloads"; }
    std::string title() { return frame->GetTitle().utf8_string(); }
    void click(wxButton& button) {
        wxCommandEvent press(wxEVT_BUTTON, button.GetId());
        press.SetEventObject(&button);
        button.ProcessWindowEvent(press);
        // Lets events queued by the handler run before the caller looks at the result.
        pump_for(20);
    }
    static std::vector<std::string> rows(ui::keyed_list& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.row_count(); ++i) out.push_back(list.row_text(i).utf8_string());
        return out;
    }
    static std::vector<std::string> button_labels(wxWindow* parent) {
        std::vector<std::string> out;
        // Looks at direct children only, in the order they were added.
        for (wxWindow* child : parent->GetChildren())
            if (auto* b = dynamic_cast<wxButton*>(child)) out.push_back(b->GetLabel().utf8_string());
        return out;
    }
    // The downloads tree as "label" lines, indented by level.
    static std::vector<std::string> tree_lines(ui::downloads_tree& tree) {
        std::vector<std::string> out;
        for (const auto& item : tree.items()) {
            std::string indent;
            // Two blanks for each ancestor: "One.mp3" has "Show" and "Feeds." above it and gets
            // four, while "Feeds." has no valid parent and gets none.
            for (auto p = tree.GetModel()->GetParent(item); p.IsOk(); p = tree.GetModel()->GetParent(p)) indent += "  ";
            out.push_back(indent + ui::downloads_tree_model::of(item)->label);
        }
        return out;
    }

    const std::string key = "http://feeds.test/show";
    LoopbackServer server;
    // Answers what the test's own answers do not see: an end message after a failed check, say.
    dialog_answers fallback;
};

}  // namespace quillet::testing
