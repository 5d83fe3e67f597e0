/*
 * Checks for a newer version in the background and carries out what follows from the answer.
 * start() creates the checker, the constructor starts the job, and when the work is done
 * check_.tick() receives the steps it may take: ask the user, open the software page or start the
 * download. The download then lives in a window of its own.
 */
#include "ui/screens/updater/update_checker.h"

#include "core/settings/services.h"
#include "core/state/app_state.h"
#include "core/updater/installer_download.h"
#include "core/updater/maker_site.h"
#include "platform/gui/desktop.h"
#include "platform/paths.h"
#include "ui/main_frame.h"
#include "ui/screens/updater/update_dialog.h"
#include "ui/widgets/link_menu.h"

namespace quillet::ui {

std::unique_ptr<update_checker> update_checker::start(main_frame& frame) {
    std::string base = service_base(service::maker);
    if (base.empty()) return nullptr;
    try {
        return std::make_unique<update_checker>(frame, std::move(base));
    } catch (const std::exception&) {
        return nullptr;  // a check that cannot start must not keep the program from starting
    }
}

// check_ is built from base_ and not from maker_base, which has been moved from by then. This
// relies on base_ being declared before check_ in the class.
update_checker::update_checker(main_frame& frame, std::string maker_base)
    : open_installer([](const std::filesystem::path& package) { return platform::open_file(package); }),
      frame_(frame),
      base_(std::move(maker_base)),
      check_(updater::check_request{base_, std::string(updater::kProductTitle), frame.state().run.version},
             frame.state().run.portable),
      job_(frame, std::chrono::milliseconds(300)) {
    job_.start("update check", check_.work(), {.done = [this] { check_.tick(steps()); }});
}

updater::update_steps update_checker::steps() {
    // The order of the three functions is that of the update_steps members, so they cannot be
    // swapped freely.
    return {
        [this](const updater::update_offer& offer) {
            return ask_about_update(&frame_, frame_.state().run.version, offer,
                                    [this] { open_page(updater::newsletter_page(base_)); });
        },
        [this] { open_page(updater::software_page(base_)); },
        [this](const updater::update_offer& offer) { start_download(offer); },
    };
}

void update_checker::open_page(const std::string& address) { open_link(frame_, address); }

void update_checker::start_download(const updater::update_offer& offer) {
    std::unique_ptr<updater::installer_download> download;
    try {
        const std::string name = updater::installer_file_name(updater::kProductTitle, offer.version);
        download = std::make_unique<updater::installer_download>(
            updater::installer_request{updater::installer_address(base_, updater::kProductTitle, offer.version),
                                       platform::downloads_dir() / name});
    } catch (const std::exception&) {
        frame_.tell("Warning.", "Unable to download update.");
        return;
    }
    // The window gets a copy of open_installer, so a replacement has to be set before this point.
    // window_ is a weak reference and becomes null when the frame is destroyed.
    window_ = new download_window(frame_, offer.version, std::move(download), open_installer);
}

}  // namespace quillet::ui
