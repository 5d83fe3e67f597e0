/*
 * Creates a downloads folder if needed and tells the user when there is none.
 */
#include "ui/screens/downloads/downloads_folder.h"

#include "ui/main_frame.h"
#include "ui/widgets/shown_text.h"

namespace fs = std::filesystem;

namespace quillet::ui {

bool downloads_folder_ready(main_frame& frame, const fs::path& downloads) {
    std::error_code ec;
    // Makes one level only and reports errors through ec instead of throwing. The check below
    // decides, so an existing folder passes and a plain file of that name fails.
    fs::create_directory(downloads, ec);
    if (fs::is_directory(downloads, ec)) return true;
    frame.tell("Error!", shown_file_text("The path " + downloads.parent_path().string() +
                                                 "/downloads could not be created. The link could not be downloaded."));
    return false;
}

}  // namespace quillet::ui
