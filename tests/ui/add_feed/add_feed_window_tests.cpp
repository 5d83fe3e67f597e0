// The add form, the progress screen and the edit screen, driven through their handlers
// against servers on loopback.
#include "ui_fixture.h"
#include "loopback_server.h"

#include "core/store/passwords.h"
#include "ui/screens/feeds/add_feed_screen.h"
#include "ui/screens/feeds/edit_feed_screen.h"
#include "ui/screens/feeds/subscribe_progress_screen.h"
#include "ui/screens/main/feed_actions.h"

#include <wx/button.h>

#include <gtk/gtk.h>
#include <unistd.h>

using namespace quillet;
using namespace quillet::testing;
namespace fs = std::filesystem;

namespace {

using shown = dialog_answers::shown;

const std::string kDaily =
    R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Daily</title>)"
    R"(<item><title>Second</title><enclosure url="https://example.org/2.mp3" type="audio/mpeg" length="1"/></item>)"
    R"(<item><title>First</title></item></channel></rss>)";

class AddFeed : public WindowTest {
protected:
    // The main window with its heartbeat stopped, so no check runs behind the test.
    ui::add_feed_screen& open_form() {
        main().run(ui::main_command::add_feed);
        auto* form = top<ui::add_feed_screen>();
        EXPECT_TRUE(form);
        return *form;
    }
    static void type(ui::subscription_fields& fields, const std::string& address, const std::string& user = "",
                     const std::string& password = "") {
        fields.fill(address, user, password);
    }
    // Saves and waits until the progress screen has gone; the boxes it showed.
    std::vector<shown> save_and_wait(const std::function<void()>& save) {
        dialog_answers answers;
        save();
        EXPECT_TRUE(top<ui::subscribe_progress_screen>()) << "the add runs behind the progress screen";
        EXPECT_TRUE(pump_until([&] { return !top<ui::subscribe_progress_screen>(); }, 20000));
        return answers.seen;
    }
    static std::vector<std::string> values(ui::subscription_fields& f) {
        return {f.address().GetValue().utf8_string(), f.user().GetValue().utf8_string(),
                f.password().GetValue().utf8_string()};
    }
    // Whether the window gives the keyboard to this control; asked of the window itself,
    // since window tests share the display and another one may be the active window.
    bool has_focus(wxWindow& w) {
        GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(frame->GetHandle()));
        if (auto* view = dynamic_cast<wxDataViewCtrl*>(&w)) return focused == view->GtkGetTreeView();
        return focused && (focused == w.GetHandle() || focused == w.GetConnectWidget());
    }
    std::vector<shown> act(ui::feed_action action) {
        dialog_answers answers;
        ui::run_feed_action(*frame, action);
        return answers.seen;
    }

    LoopbackServer server;
};

TEST_F(AddFeed, SavedFeedIsSelectedOnTheMainScreen) {
    server.serve("/f", kDaily);
    open_still();
    auto& form = open_form();
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_TRUE(has_focus(form.fields().address()));
    type(form.fields(), "  " + server.url("/f") + "  ");
    EXPECT_EQ(save_and_wait([&] { form.save(); }), std::vector<shown>{});
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(frame->GetMenuBar(), frame->menu_bar());
    EXPECT_EQ(selected(), server.url("/f"));
    EXPECT_TRUE(has_focus(tree()));
    EXPECT_EQ(state.feeds.get(server.url("/f"))->display_name, "Daily");
    EXPECT_TRUE(frame->pulse().running()) << "the heartbeat runs again after an add";
}

TEST_F(AddFeed, FailedAddTellsWhyAndBringsTheFormBackAsTyped) {
    server.serve("/f", "gone", "text/plain", 404);
    open_still();
    auto& form = open_form();
    type(form.fields(), server.url("/f"), "me", "secret");
    form.fields().password().SetFocus();
    EXPECT_EQ(save_and_wait([&] { form.save(); }),
              (std::vector<shown>{{"Warning.", "Got response 404 while requesting the feed."}}));
    ASSERT_EQ(top<ui::add_feed_screen>(), &form);
    EXPECT_EQ(values(form.fields()), (std::vector<std::string>{server.url("/f"), "me", "secret"}));
    EXPECT_TRUE(has_focus(form.fields().address()));
    EXPECT_EQ(state.feeds.size(), 0u);
    EXPECT_FALSE(fs::exists(savepath / "Daily"));
}

TEST_F(AddFeed, RefusedFormsStartNothing) {
    open_still();
    auto& form = open_form();
    const struct {
        std::string address, user, password;
        shown box;
    } cases[] = {
        {"example.org/feed", "", "", {"Error!", "The URL you have entered does not contain http. this is not allowed."}},
        {"http://example.org/a feed", "", "",
         {"Error!", "The URL you have entered contains spaces or control characters. this is not allowed."}},
        {"http://example.org/feed", "me", "", {"Error!", "If a username is entered, a password must be too."}},
    };
    for (const auto& c : cases) {
        type(form.fields(), c.address, c.user, c.password);
        dialog_answers answers;
        form.save();
        EXPECT_EQ(answers.seen, std::vector<shown>{c.box}) << c.address;
        EXPECT_EQ(top<ui::add_feed_screen>(), &form) << c.address;
        EXPECT_EQ(values(form.fields()), (std::vector<std::string>{c.address, c.user, c.password})) << c.address;
    }
    EXPECT_EQ(state.workers.running(), 0);
}

TEST_F(AddFeed, AnAddressAlreadySubscribedIsSelectedInstead) {
    state.feeds.put(parsed(server.url("/f"), "Mine", "rss"));
    state.feeds.put(parsed("k2", "Other", "rss"));
    open_still();
    select("k2");
    auto& form = open_form();
    type(form.fields(), server.url("/f"));
    EXPECT_EQ(save_and_wait([&] { form.save(); }),
              (std::vector<shown>{{"Warning.", "You are already subscribed to this feed."}}));
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(selected(), server.url("/f"));
    EXPECT_EQ(state.feeds.size(), 2u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AddFeed, OneAddAtATimeAndCancelGoesBack) {
    server.stall("/slow");
    open_still();
    auto& form = open_form();
    type(form.fields(), server.url("/slow"));
    form.save();
    auto* progress = top<ui::subscribe_progress_screen>();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(has_focus(progress->gauge()));
    ASSERT_TRUE(pump_until([&] { return !server.requests().empty(); }, 5000));
    const std::size_t depth = frame->screens().depth();
    form.save();  // as if the form's key were still live
    EXPECT_FALSE(ui::start_subscribing(*frame, {server.url("/other"), {}, {}}, {}));
    EXPECT_EQ(frame->screens().depth(), depth);
    EXPECT_EQ(top<ui::subscribe_progress_screen>(), progress);

    progress->cancel();
    EXPECT_EQ(top<ui::add_feed_screen>(), &form);
    EXPECT_EQ(form.fields().address().GetValue().utf8_string(), server.url("/slow"));
    EXPECT_TRUE(wait_for_workers(std::chrono::seconds(10))) << "the stalled fetch stops";
    EXPECT_EQ(state.feeds.size(), 0u);
    EXPECT_EQ(server.requests().size(), 1u);
}

// A screen of another kind starts an add: it is on top again afterwards, told of the result.
TEST_F(AddFeed, ProgressReturnsToTheScreenThatStartedIt) {
    struct starter : ui::screen {
        explicit starter(wxWindow* f) : screen(f) { button = new wxButton(panel(), wxID_ANY, "Subscribe."); }
        wxWindow* first_focus() override { return button; }
        wxButton* button;
    };
    server.serve("/f", kDaily);
    open_still();
    auto& from = frame->screens().open<starter>(frame.get());
    std::optional<subscribe_result> told;
    dialog_answers answers;
    ASSERT_TRUE(ui::start_subscribing(*frame, {server.url("/f"), {}, {}}, [&](const subscribe_result& r) {
        told = r;
        EXPECT_EQ(top<starter>(), &from) << "the opener is on top when told";
    }));
    ASSERT_TRUE(pump_until([&] { return told.has_value(); }, 20000));
    EXPECT_EQ(told->outcome, subscribe_outcome::filed);
    EXPECT_EQ(told->key, server.url("/f"));
    EXPECT_TRUE(has_focus(*from.button));
    EXPECT_TRUE(answers.seen.empty());
}

TEST_F(AddFeed, EditScreenShowsTheFeedAndItsLogin) {
    auto with_login = parsed("https://example.org/private", "Private", "rss");
    with_login.login = feed_login{"me", protect_password("s3cret")};
    with_login.last_check_result = "Success!";
    state.feeds.put(with_login);
    state.feeds.put(record("https://example.org/plain", "Plain", "rss", false));
    open_still();

    select("https://example.org/private");
    main().run(ui::main_command::edit_feed);
    auto* edit = top<ui::edit_feed_screen>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(edit->status_field().GetValue().utf8_string(),
              "Current feed status: Feed is okay. The feed url is: https://example.org/private. Last update message: "
              "Success!");
    EXPECT_FALSE(edit->status_field().IsEditable());
    EXPECT_EQ(values(edit->fields()),
              (std::vector<std::string>{"https://example.org/private", "me", "s3cret"}));
    EXPECT_TRUE(has_focus(edit->fields().address()));
    // Screen readers announce the password field as one, under its label.
    AtkObject* password = gtk_widget_get_accessible(edit->fields().password().GetHandle());
    EXPECT_EQ(atk_object_get_role(password), ATK_ROLE_PASSWORD_TEXT);
    EXPECT_STREQ(atk_object_get_name(password), "Feed password (optional)");
    edit->cancel();
    EXPECT_TRUE(main_is_on_top());

    // The action menu's "Edit." builds the same screen; a feed without a parse or a login.
    select("https://example.org/plain");
    EXPECT_TRUE(act(ui::feed_action::edit).empty());
    edit = top<ui::edit_feed_screen>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(values(edit->fields()), (std::vector<std::string>{"https://example.org/plain", "", ""}));
    EXPECT_EQ(edit->status_field().GetValue().utf8_string().rfind("Feed is still being loaded or was not accessible.", 0),
              0u);
    edit->cancel();

    // Ctrl+E with a category selected does nothing.
    select_category("rss");
    dialog_answers answers;
    main().run(ui::main_command::edit_feed);
    EXPECT_TRUE(main_is_on_top());
    EXPECT_TRUE(answers.seen.empty());
}

TEST_F(AddFeed, SavedEditMovesTheFeedAndKeepsItsFolder) {
    auto mine = parsed(server.url("/old"), "Daily", "favorite");
    mine.check_interval = 600;
    state.feeds.put(mine);
    save_feed(state.store, mine.key);
    write_file(savepath / "Daily" / "downloads" / "e.mp3", "audio");
    server.serve("/new", kDaily);
    server.serve("/gone", "gone", "text/plain", 404);
    open_still();
    select(mine.key);
    open_edit_feed(*frame, mine.key);
    auto* edit = top<ui::edit_feed_screen>();
    ASSERT_TRUE(edit);

    type(edit->fields(), server.url("/gone"), "me", "pw");
    EXPECT_EQ(save_and_wait([&] { edit->save(); }),
              (std::vector<shown>{{"Warning.", "Got response 404 while requesting the feed."}}));
    ASSERT_EQ(top<ui::edit_feed_screen>(), edit);
    EXPECT_EQ(values(edit->fields()), (std::vector<std::string>{server.url("/gone"), "me", "pw"}));
    EXPECT_TRUE(has_focus(edit->fields().address()));
    EXPECT_TRUE(state.feeds.contains(mine.key));

    type(edit->fields(), server.url("/new"));
    EXPECT_EQ(save_and_wait([&] { edit->save(); }), std::vector<shown>{});
    EXPECT_TRUE(main_is_on_top());
    EXPECT_EQ(selected(), server.url("/new"));
    EXPECT_FALSE(state.feeds.contains(mine.key));
    const auto moved = state.feeds.get(server.url("/new"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->category, "favorite");
    EXPECT_EQ(moved->check_interval, 600);
    EXPECT_EQ(feed_folder(state.store, server.url("/new")), savepath / "Daily");
    EXPECT_TRUE(fs::exists(savepath / "Daily" / "downloads" / "e.mp3"));
}

TEST_F(AddFeed, ActionMenuAddsAndShowsTheStatus) {
    auto daily = parsed("https://example.org/feed", "Daily", "rss");
    daily.last_check_date = "March 3rd, 2025 at 14:05:09";
    state.feeds.put(daily);
    open_still();
    select("https://example.org/feed");
    EXPECT_EQ(act(ui::feed_action::show_status),
              (std::vector<shown>{{"Information for feed:",
                                   "Current feed status: Feed is okay. It was last updated on March 3rd, 2025 at "
                                   "14:05:09 The feed url is: https://example.org/feed"}}));
    EXPECT_TRUE(act(ui::feed_action::add_feed).empty());
    EXPECT_TRUE(top<ui::add_feed_screen>());
}

TEST_F(AddFeed, ScreenReaderSeesEveryControlNamed) {
    state.run.version = "add-" + std::to_string(getpid());
    state.feeds.put(parsed("https://example.org/feed", "Daily", "rss"));
    server.stall("/slow");
    open_still();
    const std::string title = frame->GetTitle().utf8_string();
    const std::vector<named_step> screens = {
        {"add form", [&] { main().run(ui::main_command::add_feed); }},
        {"progress", [&] {
             top<ui::add_feed_screen>()->fields().fill(server.url("/slow"), "", "");
             top<ui::add_feed_screen>()->save();
         }},
        {"edit screen", [&] {
             top<ui::subscribe_progress_screen>()->cancel();
             frame->screens().close_to_bottom();
             open_edit_feed(*frame, "https://example.org/feed");
         }},
    };
    expect_every_control_named(title, screens);
}

}  // namespace
