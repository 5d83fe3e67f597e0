// The screen shown while every download is deleted: "Deletion process." and its gauge.
// It cannot be left before the work is done; then the downloads manager beneath lists
// what is left and says how many files went.
#pragma once

#include "core/downloads/download_clearing.h"
#include "ui/screen_stack.h"
#include "ui/widgets/repeating_timer.h"

#include <wx/gauge.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace quillet::ui {

class downloads_screen;
class focusable_gauge;
class main_frame;

class deletion_screen : public screen {
public:
    deletion_screen(main_frame& frame, downloads_screen& manager, std::vector<std::filesystem::path> files);
    ~deletion_screen() override;

    wxWindow* first_focus() override;
    wxGauge& gauge();
    void tick();

private:
    main_frame& frame_;
    downloads_screen* manager_;
    std::shared_ptr<downloads::download_clearing> clearing_;
    focusable_gauge* gauge_;
    repeating_timer timer_;
};

}  // namespace quillet::ui
