// Importing feeds from a feed list file: the file is chosen, read and checked on a
// worker behind the busy screen, and its feeds are imported behind the import progress
// screen.
#pragma once

#include <filesystem>
#include <optional>

namespace quillet::ui {

class main_frame;

// Asks for the file; nothing happens when the user cancels.
void import_feed_list(main_frame& frame);
// Reads the file and starts the import of the feeds in it, telling the user what was
// found and what was left out, once the file is read.
void import_feed_file(main_frame& frame, const std::filesystem::path& file);

}  // namespace quillet::ui
