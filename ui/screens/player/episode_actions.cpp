/*
 * Carries out what the user picked for one episode: play, stream, download or copy its address.
 * run_episode_action() first has locate() turn the episode into an address and a local path, then
 * calls the function for that action. Playing and streaming look for a resume point first; playing
 * falls back to a download when the file is missing. The roads that play meet in play_file() or
 * open_stream(), which restore the saved position before the player is shown.
 */
#include "ui/screens/player/episode_actions.h"

#include "core/player/episode_choice.h"
#include "core/player/resume_points.h"
#include "core/player/stream_opener.h"
#include "core/state/app_state.h"
#include "core/store/cached_feeds.h"
#include "core/store/feed_store.h"
#include "core/store/info_table.h"
#include "platform/gui/desktop.h"
#include "ui/main_frame.h"
#include "ui/screens/discovery/busy_screen.h"
#include "ui/screens/downloads/downloads_folder.h"
#include "ui/screens/player/download_screen.h"
#include "ui/screens/player/player_session.h"
#include "ui/widgets/shown_text.h"

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace quillet::ui {

namespace {
// How the window's title tells what plays, by the road the episode took.
constexpr const char* kPlaying = " by Morvane playing ";
// For a file that has just been downloaded; kPlaying is for one that was already there.
constexpr const char* kPlayingDownload = " By Morvane playing ";
// Used for every resume point, so also when the downloaded file is played rather than a stream.
constexpr const char* kResuming = " by Morvane streaming from ";
constexpr const char* kStreaming = " By Morvane streaming from ";

// The episode an action works on: its feed, address, local file and where it lies.
struct episode_files {
    std::string feed_key;
    // Not empty in any struct that locate() returns.
    std::string address;
    std::string file_name;
    std::string entry_title;
    fs::path downloads;
    fs::path path;
};

ordered_json entry_at(app_state& state, const episode& target) {
    const auto parse = cached_feed(state.store, target.feed_key);
    // With 3 entries the indexes 0 to 2 are valid; a higher one, or a feed without a cached parse,
    // gives an empty value instead of an error.
    if (!parse || !parse->entries || target.entry_index >= parse->entries->size()) return {};
    return (*parse->entries)[target.entry_index];
}

std::optional<episode_files> locate(main_frame& frame, const episode& target) {
    app_state& state = frame.state();
    // Checked before the parse is read, so a deleted feed gets its own message. locate() tells the
    // user about each failure itself, and the caller only has to stop.
    if (!state.feeds.contains(target.feed_key)) {
        frame.tell("Warning.", "This feed has been deleted and can no longer be accessed.");
        return std::nullopt;
    }
    const ordered_json entry = entry_at(state, target);
    episode_files files;
    files.feed_key = target.feed_key;
    files.address = player::episode_address(entry, target.url);
    if (files.address.empty()) {
        frame.tell("Error.", "This entry has no episode to play.");
        return std::nullopt;
    }
    files.entry_title = target.title.empty() ? entry_title(entry).value_or("") : target.title;
    // Without any title no name is suggested, and episode_file_name() has to do with the address.
    const auto name_from = files.entry_title.empty() ? std::nullopt
                                                      : std::optional<std::string>(safe_file_name(files.entry_title));
    files.file_name = episode_file_name(state.store, target.feed_key, files.address, name_from);
    files.downloads = feed_folder(state.store, target.feed_key) / "downloads";
    files.path = files.downloads / files.file_name;
    return files;
}

player::saved_position saved_position_of(app_state& state, const episode_files& files,
                                         std::optional<long long> resume_bytes) {
    const auto record = state.feeds.get(files.feed_key);
    const auto share =
        record ? player::played_share(record->played_files, files.file_name, files.address) : std::nullopt;
    // Either part may be missing: a first play has no byte position, and a feed without a record
    // has no played share.
    return {resume_bytes, share};
}

// Opens the downloaded file in the player; a file that cannot be played is told in the
// words the builder uses for one, not those of a stream.
void play_file(main_frame& frame, const episode_files& files, std::optional<long long> resume_bytes,
               const char* how) {
    std::shared_ptr<audio::Stream> stream;
    try {
        stream = audio::Stream::open_file(files.path);
    } catch (const audio::AudioError&) {
        return frame.tell("OOPS!", shown_file_text(files.path.string() + " does not appear to be openable."));
    }
    auto chapters = player::read_chapters(files.path);
    // Done before show(), so the player's first reading of the stream is already at the saved
    // place.
    player::move_to_saved_position(*stream, saved_position_of(frame.state(), files, resume_bytes));
    // The file name stands where open_stream() passes the address. stream() tells the two kinds of
    // resume point apart by these same two names.
    frame.player().show({stream, files.feed_key, files.file_name, files.path.string(), files.address, false,
                         files.entry_title},
                        std::move(chapters), how);
}

void open_stream(main_frame& frame, const episode_files& files, std::optional<long long> resume_bytes,
                 const char* how) {
    // The timeout and the saved position are read before the task starts, so the connecting step
    // needs neither the player nor the application state.
    const int timeout_ms = frame.player().stream_timeout_ms;
    const player::saved_position saved = saved_position_of(frame.state(), files, resume_bytes);
    const bool new_stream = !resume_bytes;
    const wxString waiting_for = wxString::FromUTF8("Connecting to " + files.entry_title + ".");
    run_while_busy(frame, waiting_for, [&frame, files, how, new_stream, timeout_ms, saved](std::stop_token) {
        auto opened = std::make_shared<player::stream_outcome>(player::open_stream_at(files.address, timeout_ms, saved));
        // The connecting step only opens the stream. Messages, state changes and the player wait
        // for this second step, which receives the outcome through the shared pointer.
        return busy_screen::then([&frame, files, how, new_stream, opened] {
            if (!opened->stream)
                return frame.tell("OOPS!", wxString::FromUTF8(player::open_failure_text(opened->error_code)));
            // Reached only after a successful open, so an address that failed is not remembered; a
            // resumed stream is not remembered again.
            if (new_stream) player::remember_stream(frame.state(), files.address);
            frame.player().show({std::move(opened->stream), files.feed_key, files.address, files.address,
                                 files.address, true, files.entry_title},
                                {}, how);
        });
    });
}

void download(main_frame& frame, const episode_files& files) {
    auto transfer =
        std::make_shared<player::episode_download>(files.address, files.path, frame.player().download_limits);
    // The file plays without a resume position, though a played share on record still applies.
    frame.screens().open<download_screen>(frame, std::move(transfer), files.file_name,
                                          [&frame, files] { play_file(frame, files, std::nullopt, kPlayingDownload); });
}

void download_or_play(main_frame& frame, const episode_files& files, bool again) {
    if (!downloads_folder_ready(frame, files.downloads)) return;
    std::error_code ec;
    // The error_code form doesn't throw: a path that can't be examined counts as missing and leads
    // to a download.
    if (again || !fs::is_regular_file(files.path, ec)) return download(frame, files);
    play_file(frame, files, std::nullopt, kPlaying);
}

// The feed's resume point of the downloaded file, when the file is still there.
void play(main_frame& frame, const episode_files& files) {
    std::error_code ec;
    const auto resume = player::find_resume_point(frame.state(), files.feed_key, {files.file_name});
    // A resume point whose file is gone is not used; the call below then downloads the episode.
    if (resume && fs::is_regular_file(files.path, ec)) return play_file(frame, files, resume->position, kResuming);
    download_or_play(frame, files, false);
}

// A resume point of the downloaded file plays the file; one of the stream reopens it
// where it was; without either a new stream opens and is remembered.
void stream(main_frame& frame, const episode_files& files) {
    std::error_code ec;
    const auto resume = player::find_resume_point(frame.state(), files.feed_key, {files.file_name, files.address});
    // If the file is gone, its resume point is of no use for the stream, and a new stream opens at
    // the end.
    if (resume && resume->name == files.file_name && fs::is_regular_file(files.path, ec))
        return play_file(frame, files, resume->position, kResuming);
    if (resume && resume->name == files.address) return open_stream(frame, files, resume->position, kResuming);
    open_stream(frame, files, std::nullopt, kStreaming);
}
}  // namespace

void run_episode_action(main_frame& frame, episode_action action, const episode& target) {
    // When this hook is set it takes over completely, before the feed is looked up or any message
    // shown.
    if (frame.take_episode_action) return frame.take_episode_action(action, target);
    const auto files = locate(frame, target);
    if (!files) return;
    switch (action) {
        case episode_action::play: return play(frame, *files);
        case episode_action::download: return download_or_play(frame, *files, false);
        case episode_action::redownload: return download_or_play(frame, *files, true);
        case episode_action::stream: return stream(frame, *files);
        // Copying also goes through locate(), so a deleted feed or an entry without an episode
        // gives a message and leaves the clipboard alone.
        case episode_action::copy_to_clipboard: platform::set_clipboard_text(files->address); return;
    }
}

void run_player_command(main_frame& frame, player_command command) { frame.player().command(command); }

}  // namespace quillet::ui
