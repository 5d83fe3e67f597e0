// A main window on a fresh shared state in a temporary HOME, with message boxes
// answered by the test instead of a person, and an exit that does not end the test.
#pragma once

#include "audio/audio.h"
#include "core/wxf.h"
#include "core/wxg.h"
#include "temp_home.h"
#include "window/shell/feed_tree.h"
#include "window/wxe.h"
#include "wx_app.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {

// Answers every modal dialog at once and records what the message boxes said.
class dialog_answers : public wxModalDialogHook {
public:
    struct shown {
        std::string caption, message;
    };
    dialog_answers() { Register(); }
    ~dialog_answers() override { Unregister(); }

    int answer = wxID_OK;
    // Runs on each dialog before it is answered (to type into it, say).
    std::function<void(wxDialog*)> on_dialog;
    std::vector<shown> seen;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            seen.push_back({box->GetTitle().utf8_string(), box->GetMessage().utf8_string()});
        else seen.push_back({dialog->GetTitle().utf8_string(), ""});
        if (on_dialog) on_dialog(dialog);
        return answer;
    }
    void Exit(wxDialog*) override {}
};

inline bool operator==(const dialog_answers::shown& a, const dialog_answers::shown& b) {
    return a.caption == b.caption && a.message == b.message;
}
inline void PrintTo(const dialog_answers::shown& s, std::ostream* os) { *os << s.caption << " / " << s.message; }

class WindowTest : public WxTest {
protected:
    static void SetUpTestSuite() { audio::init({.null_output = true}); }

    void SetUp() override {
        WxTest::SetUp();
        g.reset_defaults();
        g.hooks = {};
        savepath = home.documents() / "rss data";
        std::filesystem::create_directories(savepath);
        g.with_settings([&](settings& s) {
            s.savepath = savepath.string();
            s.play_outrow = false;
            s.playdfinish = false;
        });
        g.settingspath = home.documents() / "Quillet RSS Settings.dat";
        g.pidfile = home.config() / "quillet rss.pid";
        g.checkfile = home.config() / "quillet rss.check";
        std::filesystem::create_directories(home.config());
    }

    void TearDown() override {
        if (frame) frame->Destroy();
        pump_for(20);
        wait_for_workers();
        wxe::loading.assign({});
    }

    // Builds the main window; the loader starts with it, as at a real start.
    Mywin& open() {
        frame = new Mywin(wxe::frame_title(g.version, g.portable));
        frame->exit_process = [this](int status) { exit_status = status; };
        return *frame;
    }

    // Checks and the loader run on detached threads; a test ends only once they are done.
    static bool wait_for_workers(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (g.live_workers.load() > 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            pump_for(5);
        }
        return true;
    }

    // A record as loaded from the store, with or without a parse.
    static feed_record record(const std::string& key, const std::string& name, std::optional<std::string> type,
                              bool parsed = true) {
        feed_record r;
        r.key = key;
        r.title = name;
        r.show_as = name;
        r.type = std::move(type);
        r.last_check = wxf::now() + 3600;
        if (parsed) {
            parsed_feed f;
            f.status = 200;
            r.feed = std::make_shared<const parsed_feed>(f);
        }
        return r;
    }

    // The tree as "label" lines, indented by level, with " <key>" after each feed.
    std::vector<std::string> tree_lines() const {
        std::vector<std::string> out;
        for (const auto& item : frame->feeds->items()) {
            std::string indent;
            for (auto p = frame->feeds->GetModel()->GetParent(item); p.IsOk(); p = frame->feeds->GetModel()->GetParent(p))
                indent += "  ";
            const std::string key = feed_tree::key_of(item);
            out.push_back(indent + feed_tree::label_of(item).utf8_string() + (key.empty() ? "" : " <" + key + ">"));
        }
        return out;
    }

    // A record whose parse is complete: its category can be worked out again.
    static feed_record parsed(const std::string& key, const std::string& name, const std::string& type,
                              ordered_json channel = {}) {
        auto r = record(key, name, type);
        parsed_feed f;
        f.status = 200;
        f.feed = channel.is_object() ? channel : ordered_json{{"title", name}};
        f.entries = std::vector<ordered_json>{};
        r.feed = std::make_shared<const parsed_feed>(f);
        return r;
    }
    void select(const std::string& key) { frame->feeds->focus_item(frame->feeds->find_feed(key)); }
    void select_category(const std::string& label) {
        for (const auto& item : frame->feeds->items())
            if (!feed_tree::is_feed(item) && feed_tree::label_of(item) == label) frame->feeds->focus_item(item);
    }

    static void write_file(const std::filesystem::path& p, const std::string& content) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    TempHome home;
    std::filesystem::path savepath;
    wxWeakRef<Mywin> frame;
    std::optional<int> exit_status;
};

}  // namespace quillet::testing
