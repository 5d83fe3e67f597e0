// The main window with a stand-in maker's server on loopback, so the check for a newer
// version runs as it does at a real start.
#pragma once

#include "maker_server.h"
#include "ui/screens/updater/download_window.h"
#include "ui/screens/updater/update_checker.h"
#include "ui/screens/updater/update_dialog.h"
#include "ui_fixture.h"

#include <cstdlib>

namespace quillet::testing {

class UpdaterTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        setenv("QUILLET_MAKER_BASE", maker.base().c_str(), 1);
    }
    void TearDown() override {
        WindowTest::TearDown();
        unsetenv("QUILLET_MAKER_BASE");
    }

    // The main window, with the opener of the package recorded instead of run.
    ui::update_checker& open_checking() {
        open();
        frame->pulse().stop();  // no feed check may start behind the test's back
        auto* checker = frame->updates();
        if (!checker) throw std::runtime_error("no update check started");
        checker->open_installer = [this](const std::filesystem::path& package) {
            opened.push_back(package);
            settings_saved_before_opening = std::filesystem::exists(state.run.settings_file);
            instance_files_gone_before_opening =
                !std::filesystem::exists(state.run.pid_file) && !std::filesystem::exists(state.run.check_file);
            return true;
        };
        frame->open_link = [this](const std::string& link) {
            links.push_back(link);
            return platform::open_outcome::opened;
        };
        return *checker;
    }

    bool check_over(ui::update_checker& checker, int ms = 10000) {
        return pump_until([&] { return checker.phase() != updater::update_check::phase::checking; }, ms);
    }

    std::filesystem::path installer_path(const std::string& version = "3.9") {
        return home.downloads() / updater::installer_file_name("Quillet RSS", version);
    }

    MakerServer maker;
    std::vector<std::filesystem::path> opened;
    std::vector<std::string> links;
    bool settings_saved_before_opening = false;
    bool instance_files_gone_before_opening = false;
};

}  // namespace quillet::testing
