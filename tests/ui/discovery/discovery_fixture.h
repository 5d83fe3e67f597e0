// A main window whose discovery services are stand-ins on loopback, with the
// directory's key and secret set, and feeds to subscribe to on a third server.
#pragma once

#include "discovery_services.h"
#include "ui_fixture.h"
#include "../../platform/scoped_env.h"

#include "platform/protect.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui/screens/feeds/subscribe_progress_screen.h"

#include <gtk/gtk.h>

namespace quillet::testing {

inline std::string rss_named(const std::string& title) {
    return R"(<?xml version="1.0"?><rss version="2.0"><channel><title>)" + title +
           R"(</title><description>About )" + title + R"(</description><item><title>First</title></item></channel></rss>)";
}

class DiscoveryTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        set_directory_key(DirectoryServer::kKey, DirectoryServer::kSecret);
    }

    void set_directory_key(std::optional<std::string> key, std::optional<std::string> secret) {
        state.settings.update([&](user_settings& s) {
            s.posting_key = key ? std::optional(platform::protect(*key)) : std::nullopt;
            s.posting_token = secret ? std::optional(platform::protect(*secret)) : std::nullopt;
        });
    }

    // The main window with its heartbeat stopped, so no check runs behind the test.
    void open_still() {
        open();
        frame->pulse().stop();
    }
    template <class S>
    S& run(ui::main_command command) {
        main().run(command);
        auto* shown = top<S>();
        EXPECT_TRUE(shown);
        return *shown;
    }
    // Waits until the request behind the busy screen has been answered.
    bool answered() {
        return pump_until([&] { return !top<ui::busy_screen>(); }, 20000);
    }
    bool subscribed() {
        return pump_until([&] { return !top<ui::subscribe_progress_screen>(); }, 20000);
    }
    // Whether the window gives the keyboard to this control; asked of the window itself,
    // since window tests share the display and another one may be the active window.
    bool has_focus(wxWindow& w) {
        GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(frame->GetHandle()));
        if (auto* view = dynamic_cast<wxDataViewCtrl*>(&w)) return focused == view->GtkGetTreeView();
        return focused && (focused == w.GetHandle() || focused == w.GetConnectWidget());
    }
    static std::vector<std::string> rows(ui::keyed_list& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.row_count(); ++i) out.push_back(list.row_text(i).utf8_string());
        return out;
    }
    static std::string heading(ui::keyed_list& list) { return list.GetColumn(0)->GetTitle().utf8_string(); }

    DirectoryServer directory;
    FeedSearchServer search;
    LoopbackServer feeds;
    ScopedEnv directory_base{"QUILLET_DIRECTORY_BASE", directory.base()};
    ScopedEnv search_base{"QUILLET_SEARCH_BASE", search.base()};
    ScopedEnv charts_base{"QUILLET_CHARTS_BASE", feeds.url("")};
};

}  // namespace quillet::testing
