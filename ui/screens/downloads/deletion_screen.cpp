#include "ui/screens/downloads/deletion_screen.h"

#include "core/state/app_state.h"
#include "ui/main_frame.h"
#include "ui/screens/downloads/downloads_screen.h"
#include "ui/screens/downloads/downloads_tree.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/layout.h"

#include <wx/stattext.h>

namespace quillet::ui {

namespace {
constexpr int kTickMs = 500;
}

deletion_screen::deletion_screen(main_frame& frame, downloads_screen& manager, std::vector<std::filesystem::path> files)
    : screen(&frame), frame_(frame), manager_(&manager) {
    wxPanel* p = panel();
    screen_row row(p);
    row.add(new wxStaticText(p, wxID_ANY, "Deletion process."), 0);
    gauge_ = new focusable_gauge(p, "Deletion Progress");
    row.add(gauge_);
    clearing_ = downloads::download_clearing::start(frame.state().workers, std::move(files));
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { frame_.guarded([this] { tick(); }); });
    timer_.Start(kTickMs);
}

deletion_screen::~deletion_screen() { timer_.Stop(); }

wxWindow* deletion_screen::first_focus() { return gauge_; }
wxGauge& deletion_screen::gauge() { return *gauge_; }

void deletion_screen::tick() {
    if (!frame_.screens().is_open(this)) return;
    gauge_->show_value(clearing_->percent());
    if (!clearing_->finished()) return;
    timer_.Stop();
    const auto clearing = clearing_;
    downloads_screen* manager = frame_.screens().is_open(manager_) ? manager_ : nullptr;
    main_frame& frame = frame_;
    frame.screens().close(*this);  // this screen is gone from here on
    if (manager) manager->refill();
    frame.tell("All done!", wxString::FromUTF8(downloads::clearing_report(clearing->deleted(), clearing->errors())));
    if (manager) manager->tree().SetFocus();
}

}  // namespace quillet::ui
