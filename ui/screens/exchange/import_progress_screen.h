// The screen that waits while an import runs on a worker: a gauge and the number of the
// feed being handled. It asks the worker's question about a taken name, and when the
// worker is done it plays the sound of new feeds, goes back to the main screen and says
// what was imported. It has no keys of its own, so no other command runs meanwhile.
#pragma once

#include "core/exchange/import_list.h"
#include "ui/screen_stack.h"
#include "ui/widgets/focusable_gauge.h"
#include "ui/widgets/repeating_timer.h"

#include <wx/gauge.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

namespace quillet::ui {

class main_frame;

// Imports the entries behind the progress screen, opened on top or in place of
// `replaced`. False, and nothing starts, while another import runs.
bool start_import(main_frame& frame, std::vector<import_entry> entries, const screen* replaced = nullptr);
bool importing(main_frame& frame);

class import_progress_screen : public screen {
public:
    import_progress_screen(main_frame& frame, std::vector<import_entry> entries);
    // Asks the worker to stop; it files nothing more.
    ~import_progress_screen() override;

    std::vector<screen_key> keys() override { return {}; }
    wxWindow* first_focus() override { return gauge_; }

    wxGauge& gauge() { return *gauge_; }
    wxTextCtrl& number_field() { return *number_; }

private:
    struct shared_job;

    void tick();
    void show_progress();
    void ask_about_taken_name(const std::string& folder);
    void finish();

    main_frame& frame_;
    std::shared_ptr<shared_job> job_;
    std::size_t total_;
    focusable_gauge* gauge_;
    wxTextCtrl* number_;
    repeating_timer timer_;
};

}  // namespace quillet::ui
