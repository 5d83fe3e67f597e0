#include "ui/screens/exchange/import_commands.h"

#include "core/exchange/opml_reader.h"
#include "platform/files.h"
#include "ui/main_frame.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui/screens/exchange/import_progress_screen.h"
#include "ui/widgets/shown_text.h"

#include <wx/filedlg.h>

#include <cstdint>
#include <memory>

namespace fs = std::filesystem;

namespace quillet::ui {

namespace {
// Far more than any list of feeds needs.
constexpr std::uintmax_t kMostListBytes = 16u << 20;

void tell_oops(main_frame& frame, const std::string& text) { frame.tell("OOPS!", shown_text(text)); }
}  // namespace

void import_feed_list(main_frame& frame) {
    if (importing(frame)) return;
    const char* kinds = "OPML files (*.opml)|*.opml|XML Files (*.xml)|*.xml";
    wxFileDialog dialog(&frame, "Choose a file to import.", "", "", kinds, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    import_feed_file(frame, fs::path(dialog.GetPath().utf8_string()));
}

namespace {
// What the file holds, read on a worker: a big file must not freeze the window. Returns
// what the window then says and does.
busy_screen::then read_feed_file(main_frame& frame, const fs::path& file) {
    // Only a plain file: a device or a pipe could be read for ever.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return [&frame, file] { tell_oops(frame, file.string() + " openable."); };
    if (fs::file_size(file, ec) > kMostListBytes && !ec)
        return [&frame, file] { tell_oops(frame, file.string() + " is too large to be a list of feeds."); };
    std::string bytes;
    try {
        bytes = platform::read_file(file);
    } catch (const std::exception&) {
        return [&frame, file] { tell_oops(frame, file.string() + " openable."); };
    }
    if (bytes.empty()) return [&frame] { tell_oops(frame, "No data retrieved!"); };
    auto reading = std::make_shared<const feed_list_reading>(read_opml(bytes));
    if (!reading->refusal.empty()) return [&frame, reading] { tell_oops(frame, reading->refusal); };
    if (reading->list.entries.empty())
        return [&frame, reading] { tell_oops(frame, nothing_to_import_message("No feeds to import!", reading->list)); };
    return [&frame, reading] {
        frame.tell("Information.", shown_text(found_in_file_message(reading->list)));
        start_import(frame, reading->list.entries);
    };
}
}  // namespace

void import_feed_file(main_frame& frame, const fs::path& file) {
    if (importing(frame)) return;
    run_while_busy(frame, kLoading, [&frame, file](std::stop_token) { return read_feed_file(frame, file); });
}

}  // namespace quillet::ui
