// The item view of a feed with 5,000 entries: opening it to a shown list with the focus
// on it, and moving the selection to another entry. Run under xvfb-run.
#include "core/state/app_state.h"
#include "core/state/clock.h"
#include "filed_record.h"
#include "no_dialogs.h"
#include "temp_home.h"
#include "ui/main_frame.h"
#include "ui/screens/items/entry_list.h"
#include "ui/screens/items/item_view.h"
#include "wx_app.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

using namespace quillet;
namespace qt = quillet::testing;

namespace {

constexpr int kEntries = 5000;
const std::string kKey = "http://example.com/podcast.xml";

parsed_feed big_feed() {
    parsed_feed f;
    f.status = 200;
    f.feed = ordered_json{{"title", "A long-running podcast"}};
    f.entries.emplace();
    for (int i = 0; i < kEntries; ++i) {
        const std::string n = std::to_string(kEntries - i);
        f.entries->push_back({
            {"title", "Episode " + n + ": a conversation about something worth hearing"},
            {"summary", "<p>In this episode we talk about <b>many</b> things &amp; more. " + std::string(300, 's') + "</p>"},
            {"link", "http://example.com/episodes/" + n},
            {"links",
             {{{"href", "http://example.com/episodes/" + n}, {"type", "text/html"}, {"rel", "alternate"}},
              {{"href", "http://cdn.example.com/audio/" + n + ".mp3"}, {"type", "audio/mpeg"}, {"rel", "enclosure"}}}},
            {"published", "Mon, 01 Jan 2024 10:00:00 GMT"},
            {"itunes_season", std::to_string(i % 12 + 1)},
            {"itunes_episodetype", i % 50 == 0 ? "trailer" : "full"},
            {"id", "guid-" + n},
        });
    }
    return f;
}

struct window_with_big_feed {
    bench::fail_on_dialogs unattended;
    qt::TempHome home;
    app_state app;
    ui::main_frame* frame = nullptr;

    window_with_big_feed() {
        app.settings.update([&](user_settings& s) {
            s.save_path = (home.documents() / "rss data").string();
            s.play_load_complete_sound = false;
        });
        app.feeds.put(
            bench::filed_record(kKey, "A long-running podcast", "podcast", std::make_shared<const parsed_feed>(big_feed())));
        std::filesystem::create_directories(home.documents() / "rss data" / "A long-running podcast");
        frame = new ui::main_frame(app, "Item view benchmark");
        while (app.workers.running() > 0) qt::pump_for(5);
        qt::pump_for(50);
    }
    ~window_with_big_feed() {
        frame->Destroy();
        qt::pump_for(20);
    }
    ui::item_view* shown_view() { return dynamic_cast<ui::item_view*>(frame->screens().top()); }
};

// Everything the window has queued: layout, drawing, focus.
void settle() { qt::pump_until([] { return true; }, 0); }

void BM_OpenItemViewOf5000Entries(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_big_feed w;
    for (auto _ : state) {
        ui::open_item_view(*w.frame, kKey);
        settle();
        ui::item_view* view = w.shown_view();
        if (!view || !view->entries().HasFocus() || view->entries().row_count() != kEntries)
            return state.SkipWithError("the view did not open with its list focused");
        state.PauseTiming();
        view->back();
        qt::pump_for(10);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenItemViewOf5000Entries)->Unit(benchmark::kMillisecond);

void BM_SwitchSelectedEntry(benchmark::State& state) {
    if (!qt::start_wx_app()) return state.SkipWithError("no X display; run under xvfb-run");
    window_with_big_feed w;
    ui::open_item_view(*w.frame, kKey);
    settle();
    ui::item_view* view = w.shown_view();
    if (!view) return state.SkipWithError("the view did not open");
    ui::entry_list& list = view->entries();
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % kEntries;
        // As a key press does it: the cursor moves, the selection event fills the details.
        list.focus_row(row);
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, &list, list.GetSelection());
        list.ProcessWindowEvent(event);
        settle();
    }
}
BENCHMARK(BM_SwitchSelectedEntry)->Unit(benchmark::kMicrosecond);

}  // namespace
