/*
 * Downloads a plan's episodes in order, deciding for each whether to skip it, resume its partial
 * file or fetch it from the start. run() passes an episode to fetch and fetch_into, which call
 * transfer when bytes are needed, and count() then adds the outcome to the result. The flags and
 * percentages shared between threads are atomics, while the result record is guarded by the mutex.
 * A failed episode lets the run go on to the next one, but a stop or a failed write ends it.
 */
#include "core/downloads/archive_download.h"

#include "core/net/http.h"
#include "core/store/info_table.h"
#include "core/text/scope_guard.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace quillet::downloads {

namespace {
// A server that sends a long episode in several ranges gets this many requests for it.
constexpr int kRangeRequests = 8;

// 50 of 200 gives 25, and 300 of 200 is clamped to 100. `whole` must not be zero: run() passes the
// size of a list it is looping over, and the progress callback checks the size first.
int percent_of(long long part, long long whole) {
    return static_cast<int>(std::clamp(part * 100 / whole, 0LL, 100LL));
}

// The size of a regular file (not through a link); 0 for anything else.
long long regular_file_size(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return 0;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

// Tells an empty file from a missing one, which regular_file_size reports alike as 0.
bool holds_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}
}  // namespace

fs::path partial_file(const fs::path& episode_file) {
    fs::path partial = episode_file;
    // += appends to the file name and keeps its extension: "a.mp3" becomes "a.mp3.partial".
    partial += ".partial";
    return partial;
}

archive_download::archive_download(archive_plan plan, archive_limits limits)
    : plan_(std::move(plan)), limits_(limits) {}

archive_progress archive_download::progress() const {
    // The acquire load of finished_ pairs with the release store in run(), so a reader that sees
    // true also sees what the worker wrote before it. The percentages order nothing else, so
    // relaxed loads are enough.
    return {file_percent_.load(std::memory_order_relaxed), archive_percent_.load(std::memory_order_relaxed),
            finished_.load(std::memory_order_acquire)};
}

archive_result archive_download::result() const {
    std::lock_guard lock(mu_);
    return result_;
}

void archive_download::run(const std::stop_token& stop) {
    // However the run ends, the window learns that it has.
    const scope_guard done([this] { finished_.store(true, std::memory_order_release); });
    const auto count_of = static_cast<long long>(plan_.episodes.size());
    for (std::size_t x = 0; x < plan_.episodes.size(); ++x) {
        // Checked before each episode, so that an abort falling between two transfers is recorded
        // too.
        if (aborted_ || stop.stop_requested()) {
            std::lock_guard lock(mu_);
            result_.aborted = true;
            break;
        }
        file_percent_.store(0, std::memory_order_relaxed);
        const archive_episode& episode = plan_.episodes[x];
        episode_outcome outcome{episode_end::failed, {}};
        try {
            outcome = fetch(episode, stop);
        } catch (const std::exception& e) {
            // An exception costs this episode alone: it is counted as failed with the exception's
            // text, and the loop goes on.
            outcome = {episode_end::failed, e.what()};
        }
        count(episode, outcome);
        // Later episodes go to the same folder, so a failed write would probably meet them as
        // well. A failed rename is reported as an ordinary failure and does not end the run.
        if (outcome.end == episode_end::stopped || outcome.end == episode_end::write_failed) break;
        archive_percent_.store(percent_of(static_cast<long long>(x), count_of), std::memory_order_relaxed);
    }
}

void archive_download::count(const archive_episode& episode, const episode_outcome& outcome) {
    std::lock_guard lock(mu_);
    switch (outcome.end) {
        case episode_end::downloaded: ++result_.downloaded; return;
        case episode_end::already_complete: ++result_.already_complete; return;
        case episode_end::stopped: result_.aborted = true; return;
        // Falls through so that the episode is also counted as failed and can supply the first
        // failure text.
        case episode_end::write_failed: result_.write_failed = true; [[fallthrough]];
        case episode_end::failed:
            ++result_.failed;
            // The ": " keeps the text from being empty even when title and reason are, so the
            // empty() test reliably means that no failure was recorded yet.
            if (result_.first_failure.empty()) result_.first_failure = episode.title + ": " + outcome.failure;
            return;
    }
}

archive_download::episode_outcome archive_download::fetch(const archive_episode& episode, const std::stop_token& stop) {
    // A later run can resume a partial file only if it arrives at the same name here.
    const std::string name = episode_file_name(plan_.folder, episode.address, episode.title);
    return fetch_into(episode, plan_.folder / "downloads" / name, stop);
}

// A file of the episode's name is trusted as whole unless the server's size says it is
// short; then it becomes the partial file and is resumed. Without a size to trust,
// nothing is resumed: the episode is fetched whole and replaces the file once complete.
archive_download::episode_outcome archive_download::fetch_into(const archive_episode& episode, const fs::path& file,
                                                               const std::stop_token& stop) {
    const fs::path partial = partial_file(file);
    long long held = regular_file_size(partial);
    const bool have_file = holds_file(file);
    // With nothing on disk there is no size to compare, so the extra request is saved.
    if (!have_file && held == 0) return transfer(episode, file, 0, stop);

    const auto size = trusted_size(episode.address, stop);
    // Must come before the test of `size`: a stopped size check also gives nullopt, which would
    // otherwise start a whole transfer.
    if (aborted_ || stop.stop_requested()) return {episode_end::stopped, {}};
    if (!size) return transfer(episode, file, 0, stop);
    if (have_file) {
        // With an announced size of 1000, a file of 1000 or 1200 bytes is complete, while one of
        // 600 becomes the partial file and is resumed from 600.
        if (regular_file_size(file) >= *size) return {episode_end::already_complete, {}};
        std::error_code ec;
        fs::rename(file, partial, ec);
        if (ec) return {episode_end::failed, "Unable to write to file."};
        // The rename replaced any earlier partial file, so the length measured above no longer
        // applies.
        held = regular_file_size(partial);
    }
    if (held > *size) held = 0;  // not this episode's bytes
    // A run that ended between the last byte and the rename leaves a full partial file, which
    // needs just the rename.
    if (held == *size) {
        std::error_code ec;
        fs::rename(partial, file, ec);
        if (ec) return {episode_end::failed, "Unable to write to file."};
        return {episode_end::already_complete, {}};
    }
    return transfer(episode, file, held, stop);
}

archive_download::episode_outcome archive_download::transfer(const archive_episode& episode, const fs::path& file,
                                                             long long held, const std::stop_token& stop) {
    const fs::path partial = partial_file(file);
    player::part_transfer request;
    request.url = episode.address;
    request.accept_encoding = std::nullopt;  // ranges count the bytes as they are stored
    request.limits = limits_.transfer;
    request.should_abort = [&] { return aborted_ || stop.stop_requested(); };
    request.on_progress = [this](long long in_part, std::optional<long long> size) {
        // Without a positive size the percentage stays as it was, which also keeps a zero divisor
        // out of percent_of.
        if (size && *size > 0) file_percent_.store(percent_of(in_part, *size), std::memory_order_relaxed);
    };
    for (int asked = 0; asked < kRangeRequests; ++asked) {
        request.resume_from = held;
        const player::transfer_result got = player::fetch_into_part(partial, request);
        switch (got.end) {
            case player::transfer_end::complete:
            case player::transfer_end::had_it_all: {
                std::error_code ec;
                fs::rename(partial, file, ec);
                if (ec) return {episode_end::failed, "Unable to write to file."};
                return {got.end == player::transfer_end::complete ? episode_end::downloaded
                                                                  : episode_end::already_complete,
                        {}};
            }
            case player::transfer_end::more_to_come: {
                const long long now_held = regular_file_size(partial);
                // The length is measured on disk, and each round must add bytes: going from 400 to
                // 800 asks again from 800, while staying at 400 fails instead of repeating the
                // same request.
                if (now_held <= held) return {episode_end::failed, got.failure};
                held = now_held;
                continue;
            }
            case player::transfer_end::refused:
            case player::transfer_end::discarded:
            case player::transfer_end::broken: return {episode_end::failed, got.failure};
            case player::transfer_end::write_failed: return {episode_end::write_failed, got.failure};
            case player::transfer_end::stopped: return {episode_end::stopped, {}};
        }
    }
    // Reached when the last permitted request still left more to come. The partial file is not
    // removed here, so its bytes remain for another run.
    return {episode_end::failed, "The server kept sending the episode in pieces too small to finish it."};
}

// The size a HEAD answer gives: only a 2xx with a number is believed.
std::optional<long long> archive_download::trusted_size(const std::string& address, const std::stop_token& stop) const {
    net::request req;
    req.url = address;
    req.method = "HEAD";
    // The length is compared with file sizes on disk, so it has to count the bytes as stored.
    req.accept_encoding = std::nullopt;
    req.connect_timeout_s = limits_.transfer.connect_timeout_s;
    req.total_timeout_s = limits_.size_check_timeout_s;
    req.should_abort = [&] { return aborted_ || stop.stop_requested(); };
    const net::response answer = net::perform(req);
    if (!answer.ok() || answer.status < 200 || answer.status > 299) return std::nullopt;
    return player::announced_length(answer.headers);
}

std::string archive_end_message(const archive_result& result) {
    const bool nothing_came = result.downloaded == 0 && result.failed > 0;
    // The order sets the precedence: an abort hides a write failure, which hides a plain failure.
    // With none downloaded, five already complete and one failed, the text says that the download
    // failed; with none failed, it says completed.
    std::string text = result.aborted        ? "The download was aborted."
                       : result.write_failed ? "The download stopped: an episode could not be written to the disk, "
                                               "which may be full."
                       : nothing_came        ? "The download failed."
                                             : "The download has completed.";
    text += " Episodes downloaded: " + std::to_string(result.downloaded) +
            ". Already complete: " + std::to_string(result.already_complete) +
            ". Failed: " + std::to_string(result.failed) + ".";
    if (!result.first_failure.empty()) text += " The first failure: " + result.first_failure;
    return text;
}

}  // namespace quillet::downloads
