/*
 * Removes a feed's record and then its folder on disk, with or without the downloads inside. The
 * buttons and the keys lead to the same two methods, which differ only in the flag they pass to
 * delete_feed. That method reports how the removal went and closes the screen.
 */
#include "ui/screens/feeds/delete_screen.h"

#include "core/state/app_state.h"
#include "core/store/feed_store.h"
#include "ui/main_frame.h"
#include "ui/screens/main/main_screen.h"
#include "ui/widgets/layout.h"
#include "ui/widgets/shown_text.h"

namespace fs = std::filesystem;

namespace quillet::ui {

delete_screen::delete_screen(main_frame& frame, std::string feed_key, const wxString& feed_label)
    : screen(&frame), frame_(frame), feed_key_(std::move(feed_key)) {
    wxString label = feed_label;
    // A feed called "R&B" becomes "R&&B" in the label, which the button draws as "R&B".
    label.Replace("&", "&&");  // the feed's name, not a mnemonic
    wxPanel* p = panel();
    screen_row row(p, wxVERTICAL);  // three long labels side by side would outgrow the display
    delete_all_button_ = make_button(p, "Delete feed " + label + " and the downloads associated with it.",
                                     [this] { delete_with_downloads(); });
    keep_downloads_button_ = make_button(p, "Delete feed " + label + ", but leave the downloads in place.",
                                         [this] { delete_keeping_downloads(); });
    back_button_ = make_button(p, "I made a mistake, go back.", [this] { go_back(); });
    for (wxWindow* b : {delete_all_button_, keep_downloads_button_, back_button_}) row.add(b);
}

std::vector<screen_key> delete_screen::keys() {
    return {{wxACCEL_NORMAL, 'A', [this] { delete_with_downloads(); }},
            {wxACCEL_NORMAL, 'D', [this] { delete_keeping_downloads(); }},
            {wxACCEL_NORMAL, 'B', [this] { go_back(); }},
            {wxACCEL_ALT, 'B', [this] { go_back(); }}};
}

// The flag says what to keep, so false takes the downloads away as well.
void delete_screen::delete_with_downloads() { delete_feed(false); }

void delete_screen::delete_keeping_downloads() { delete_feed(true); }

void delete_screen::go_back() { frame_.screens().close(*this); }

void delete_screen::delete_feed(bool keep_downloads) {
    app_state& state = frame_.state();
    // Fetched before the erase because feed_folder needs the record to work out the path. A feed
    // that has gone meanwhile skips the whole block, message included.
    if (const auto record = state.feeds.get(feed_key_)) {
        // The record goes first: the feed leaves the tree even when files stay.
        state.feeds.erase(feed_key_);
        const fs::path folder = feed_folder(state.save_path(), *record);
        // An incomplete removal changes only the wording of the message. The record has already
        // been erased and is not put back.
        const bool complete = remove_feed_folder(state.save_path(), folder, keep_downloads);
        std::string text = complete ? "The feed was deleted successfully."
                                    : "The feed was deleted, but some of the content may not have been removed.";
        // The path is worth telling only when the downloads stay, as the user then has to find
        // them without the feed.
        if (keep_downloads)
            text += (complete ? " The downloads folder can be found at " : " the downloads folder can be found at ") +
                    (folder / "downloads").string();
        frame_.tell("Success!", shown_file_text(text));
    }
    // Reached whether or not the feed was still there, so the screen closes in both cases.
    go_back();
}

}  // namespace quillet::ui
