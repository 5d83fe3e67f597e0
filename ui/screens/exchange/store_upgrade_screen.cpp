#include "ui/screens/exchange/store_upgrade_screen.h"

#include "core/exchange/store_upgrade.h"
#include "core/state/app_state.h"
#include "core/text/scope_guard.h"
#include "platform/gui/a11y.h"
#include "ui/main_frame.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

#include <algorithm>
#include <atomic>

namespace quillet::ui {

// The worker's place in its list and the list's length; `done` is raised last.
struct store_upgrade_screen::shared_job {
    std::atomic<std::size_t> position{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> done{false};
};

namespace {
constexpr int kTickMs = 500;
const char* kUpgradeNotice =
    "Some of your feeds seem to be running on the 3.5 format. With version 3.6 comes a whole new way of doing "
    "things. I'm just going to upgrade your feeds for you now. This could take a couple minutes but should result "
    "in a lot faster load times in future compared to 3.5 and before. Grab a coffee while you wait.";
}  // namespace

store_upgrade_screen::store_upgrade_screen(main_frame& frame, std::function<void()> when_done)
    : screen(&frame), frame_(frame), job_(std::make_shared<shared_job>()), when_done_(std::move(when_done)),
      timer_(panel()) {
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Fixing Feeds."), 0);
    gauge_ = new focusable_gauge(p, "Progress of fixing.");
    row.add(gauge_);
    job_->total = frame.state().feeds.size();
    p->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { frame_.guarded([this] { tick(); }); }, timer_.GetId());
    timer_.Start(kTickMs);
    // Once the window is up: the notice first, then the work.
    frame.CallAfter([this] {
        if (frame_.screens().is_open(this)) frame_.guarded([this] { start_worker(); });
    });
}

store_upgrade_screen::~store_upgrade_screen() { timer_.Stop(); }

void store_upgrade_screen::start_worker() {
    frame_.tell("OOPS!", kUpgradeNotice);
    app_state& state = frame_.state();
    state.workers.start("Quillet upgrade", [&state, shared = job_](std::stop_token stop) {
        const scope_guard finished([&shared] { shared->done.store(true, std::memory_order_release); });
        shared->total = upgrade_store(state, stop, shared->position);
    });
}

void store_upgrade_screen::tick() {
    const std::size_t total = job_->total.load();
    if (total > 0) gauge_->show_value(static_cast<int>(std::min<std::size_t>(job_->position.load() * 100 / total, 100)));
    if (!job_->done.load(std::memory_order_acquire)) return;
    timer_.Stop();
    const std::function<void()> done = when_done_;
    frame_.screens().close(*this);
    if (done) done();
}

}  // namespace quillet::ui
