// The screen shown while every download is deleted: "Deletion process." and its gauge.
// It cannot be left before the work is done; then the downloads manager beneath lists
// what is left and says how many files went.
#pragma once

#include "core/downloads/download_clearing.h"
#include "ui/progress_screen.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace quillet::ui {

class downloads_screen;

class deletion_screen : public progress_screen {
public:
    deletion_screen(main_frame& frame, downloads_screen& manager, std::vector<std::filesystem::path> files);

private:
    void finish();

    downloads_screen* manager_;
    std::shared_ptr<downloads::download_clearing> clearing_;
};

}  // namespace quillet::ui
