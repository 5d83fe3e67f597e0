/*
 * Writes the feeds the user picks to a file in one of two formats. Both commands share one path
 * and differ only in the file and in the function that makes the document. The pick screen hands
 * the chosen rows to a callback, which writes them and reports the result.
 */
#include "ui/screens/exchange/export_commands.h"

#include "core/exchange/feed_list_export.h"
#include "core/state/app_state.h"
#include "platform/files.h"
#include "ui/main_frame.h"
#include "ui/screens/exchange/export_pick_screen.h"
#include "ui/widgets/shown_text.h"

#include <filesystem>
#include <functional>

namespace quillet::ui {

namespace {
using document_maker = std::function<std::string(const std::vector<export_row>&)>;

// The whole file is made before anything is written, and written whole or not at all.
void write_chosen(main_frame& frame, const std::filesystem::path& file, const document_maker& make,
                  const std::vector<export_row>& rows) {
    try {
        // The document is made inside the try as well, so a failure there gives the same message
        // as a failed write.
        platform::write_file_atomically(file, make(rows));
    } catch (const std::exception&) {
        return frame.tell("Error!", "Unable to open file for writing.");
    }
    frame.tell("Great!", shown_text(exported_message(rows.size(), file)));
}

void export_feeds(main_frame& frame, std::filesystem::path file, document_maker make) {
    // The callback owns the path and the maker, since it runs only when the user has chosen. The
    // path is therefore settled before the pick screen opens.
    frame.screens().open<export_pick_screen>(
        frame, export_rows(frame.state()),
        [&frame, file = std::move(file), make = std::move(make)](const std::vector<export_row>& rows) {
            write_chosen(frame, file, make, rows);
        });
}
}  // namespace

void save_feed_list_as_opml(main_frame& frame) { export_feeds(frame, opml_export_file(frame.state()), opml_document); }

void save_feed_list_as_text(main_frame& frame) { export_feeds(frame, text_export_file(frame.state()), address_lines); }

}  // namespace quillet::ui
