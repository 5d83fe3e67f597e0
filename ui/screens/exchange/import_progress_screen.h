// The screen that waits while an import runs on a worker: a gauge and the number of the
// feed being handled. It asks the worker's question about a taken name, and when the
// worker is done it plays the sound of new feeds, goes back to the main screen and says
// what was imported. Escape does nothing, and no other command runs meanwhile.
#pragma once

#include "core/exchange/import_list.h"
#include "ui/progress_screen.h"

#include <wx/textctrl.h>

#include <memory>
#include <vector>

namespace quillet::ui {

class main_frame;

// Imports the entries behind the progress screen, opened on top or in place of
// `replaced`. False, and nothing starts, while another import runs.
bool start_import(main_frame& frame, std::vector<import_entry> entries, const screen* replaced = nullptr);
bool importing(main_frame& frame);

class import_progress_screen : public progress_screen {
public:
    // Closing the screen stops the worker; it files nothing more.
    import_progress_screen(main_frame& frame, std::vector<import_entry> entries);

    wxTextCtrl& number_field() { return *number_; }

private:
    struct shared_job;

    void tick();
    void show_progress();
    void ask_about_taken_name(const std::string& folder);
    void finish();

    std::shared_ptr<shared_job> shared_;
    std::size_t total_;
    wxTextCtrl* number_;
};

}  // namespace quillet::ui
