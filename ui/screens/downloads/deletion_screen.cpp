/*
 * Deletes a list of files on a background job while a gauge shows how far it is, then reports the
 * outcome over the downloads manager. The job and the screen share one download_clearing: the job
 * runs it, the tick reads its percentage and finish() reads its counts.
 */
#include "ui/screens/downloads/deletion_screen.h"

#include "ui/main_frame.h"
#include "ui/screens/downloads/downloads_screen.h"
#include "ui/screens/downloads/downloads_tree.h"
#include "ui/widgets/focusable_gauge.h"

namespace quillet::ui {

deletion_screen::deletion_screen(main_frame& frame, downloads_screen& manager, std::vector<std::filesystem::path> files)
    : progress_screen(frame, "Deletion process.", "Deletion Progress",
                      std::chrono::milliseconds(500)),
      manager_(&manager),
      clearing_(std::make_shared<downloads::download_clearing>(std::move(files), manager.delete_file)) {
    // The work shares the clearing, never the screen.
    start("delete downloads", [clearing = clearing_](std::stop_token stop) { clearing->run(stop); },
          {.tick = [this] { gauge().show_value(clearing_->percent()); }, .done = [this] { finish(); }});
}

void deletion_screen::finish() {
    // The manager is looked up in the screen stack before use; if it is no longer open, only the
    // message is shown.
    downloads_screen* manager = frame().screens().is_open(manager_) ? manager_ : nullptr;
    const std::string report = downloads::clearing_report(clearing_->deleted(), clearing_->errors());
    main_frame& window = frame();
    // The report, the window and the manager are held in locals, so the callback needs nothing
    // from this screen once it has closed. They are captured by reference, so the callback has to
    // run before finish() returns.
    close_then([&] {
        if (manager) manager->refill();
        window.tell("All done!", wxString::FromUTF8(report));
        if (manager) manager->tree().SetFocus();
    });
}

}  // namespace quillet::ui
