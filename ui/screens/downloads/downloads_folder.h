// A feed's "downloads" folder, made when missing (its feed folder is not made here).
#pragma once

#include <filesystem>

namespace quillet::ui {

class main_frame;

// True when the folder is there; otherwise the user is told that nothing can be downloaded.
bool downloads_folder_ready(main_frame& frame, const std::filesystem::path& downloads);

}  // namespace quillet::ui
