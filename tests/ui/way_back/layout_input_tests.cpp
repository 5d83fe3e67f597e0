// Every screen's controls lie inside the window, at the size the program gives it and at
// 1024 x 768, and every dialog lies on the display with its controls inside it: a row
// wider than the window goes on in further rows, and long labels end in an ellipsis.
// Each screen and dialog of the way-back table is opened by its keys, with long texts
// where it shows one.
#include "screen_walk.h"

#include <optional>
#include <typeindex>

using namespace quillet;
using namespace quillet::testing;

namespace {

const std::string kLongTitle(10000, 'w');

class Layout : public ScreenWalk {
protected:
    // The feed's name, title and description, an episode's title (and so its file's
    // name), a built item's title and an update's notes.
    void make_texts_long() {
        state.feeds.update(key, [](feed_record& r) {
            r.display_name = kLongTitle;
            parsed_feed f = *r.feed.whole();
            f.feed = ordered_json{{"title", kLongTitle}, {"description", kLongTitle}};
            r.feed = std::make_shared<const parsed_feed>(f);
        });
        main().redraw_tree();
        stalled_title = kLongTitle;
        item_title = kLongTitle;
        update_notes.clear();
        for (int line = 0; line < 200; ++line) update_notes += kLongTitle.substr(0, 300) + "\n";
    }
};

TEST_F(Layout, NoControlOfAnyScreenLiesBeyondTheWindow) {
    make_texts_long();
    struct step {
        std::string_view name;
        std::optional<std::type_index> dialog;
    };
    std::vector<step> steps;
    for (const auto& way : ui::way_backs()) steps.push_back({way.name, way.screen_type});
    auto open_by_keys = openers();
    // The busy screen once more, saying which episode it connects to.
    steps.push_back({"connecting to a stream", std::nullopt});
    open_by_keys["connecting to a stream"] = [this] {
        server.stall("/stalled-stream.mp3");
        const ui::episode stalled = entry_for("/stalled-stream.mp3", kLongTitle);
        return from_episode_menu(static_cast<int>(stalled.entry_index), "Stream ");
    };

    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.name));
        const opener* open = afresh(open_by_keys, s.name);
        if (!open) continue;
        bool was_dialog = false;
        if (s.dialog)
            inside_dialog(*s.dialog, [&](wxDialog& dialog) {
                was_dialog = true;
                EXPECT_EQ(dialog_beyond_display(dialog), std::vector<std::string>{});
            });
        (*open)();
        pump_for(150);
        if (was_dialog) {
            stop_what_runs();
            continue;
        }
        ASSERT_TRUE(s.name == "main screen" || !main_is_on_top()) << "it did not open";
        EXPECT_EQ(controls_beyond_window(), std::vector<std::string>{})
            << "as opened, " << frame->GetSize().x << " x " << frame->GetSize().y;
        frame->SetSize(1024, 768);
        pump_for(150);
        EXPECT_EQ(controls_beyond_window(), std::vector<std::string>{}) << "at 1024 x 768";
        stop_what_runs();
    }
    frame->screens().close_to_bottom();
}

}  // namespace
