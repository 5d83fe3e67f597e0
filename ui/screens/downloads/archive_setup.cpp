/*
 * Leads from the feed chosen on the home screen to a started archive download. It offers the
 * episodes of the cached parse, lets the user choose, makes sure the downloads folder is there and
 * hands a plan to the archive_session. Each step can end the command, and nothing is downloaded
 * before the last one.
 */
#include "ui/screens/downloads/archive_setup.h"

#include "core/downloads/archive_episodes.h"
#include "core/state/app_state.h"
#include "core/store/cached_feeds.h"
#include "core/store/feed_store.h"
#include "ui/main_frame.h"
#include "ui/screens/downloads/archive_session.h"
#include "ui/screens/downloads/downloads_folder.h"
#include "ui/screens/downloads/episode_selector_dialog.h"
#include "ui/screens/main/main_screen.h"

namespace quillet::ui {

void download_entire_archive(main_frame& frame) {
    archive_session& session = frame.archive();
    const auto key = frame.home().feed_for_command();
    if (!key) return;
    // Choosing episodes that a running download would drop helps nobody: its screen comes back.
    if (session.running()) return session.show();
    app_state& state = frame.state();
    const auto parse = cached_feed(state.store, *key);
    if (!parse || !parse->entries) return;  // no parse to offer from
    downloads::archive_offer offer = downloads::archive_offer_of(*parse);
    if (offer.episodes.empty()) return frame.tell("Error.", "Unable to download archive. No episodes found.");

    std::vector<downloads::archive_episode> chosen = choose_episodes(&frame, std::move(offer));
    // An empty choice ends the command without a message, before any folder is made.
    if (chosen.empty()) return;
    // The record is read only after the dialog has closed, so the folder and name come from the
    // feed as it is then.
    const auto record = state.feeds.get(*key);
    if (!record) return;  // deleted meanwhile
    const std::filesystem::path folder = feed_folder(state.save_path(), *record);
    if (!downloads_folder_ready(frame, folder / "downloads")) return;
    // The title comes from the parsed channel, and the record's display name stands in when the
    // channel has none.
    session.start({*key, channel_title(*parse).value_or(record->display_name), folder, std::move(chosen)});
}

}  // namespace quillet::ui
