// The screen of a running whole-archive download: "Downloading feed " and its name,
// the gauges "File Progress" and "Archive progress.", "Abort." and "Close window but
// continue download." (Escape too). The session behind it does the work.
#pragma once

#include "core/downloads/archive_download.h"
#include "ui/screen_stack.h"

#include <wx/button.h>
#include <wx/gauge.h>

#include <string>

namespace quillet::ui {

class archive_session;
class focusable_gauge;
class main_frame;

class archive_screen : public screen {
public:
    archive_screen(main_frame& frame, archive_session& session, const std::string& feed_title);

    void go_back() override;
    wxWindow* first_focus() override;

    void show_progress(const downloads::archive_progress& progress);
    wxGauge& file_gauge();
    wxGauge& archive_gauge();
    wxButton& abort_button() { return *abort_; }
    wxButton& hide_button() { return *hide_; }

private:
    archive_session& session_;
    focusable_gauge* file_gauge_;
    focusable_gauge* archive_gauge_;
    wxButton* abort_;
    wxButton* hide_;
};

}  // namespace quillet::ui
