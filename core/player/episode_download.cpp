/*
 * Runs one transfer from start to end and publishes its state to another thread. run hands the
 * part file to fetch_into_part, whose callbacks poll the stop token and copy the byte counts into
 * progress_; finish then sets the closing phase. mu_ guards progress_, and progress returns a
 * copy, so a reader holds no lock while using it.
 */
#include "core/player/episode_download.h"

#include "core/net/browser_headers.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace quillet::player {

std::string bytes_downloaded_text(long long bytes) { return std::to_string(bytes) + " bytes downloaded"; }

int download_percent(long long received, long long expected) {
    // An expected size of 0 or less gives 0 instead of a division by zero. Whole division rounds
    // down below: 999 of 1000 bytes shows 99.
    if (expected <= 0) return 0;
    return static_cast<int>(std::min(received * 100 / expected, 100LL));
}

episode_download::episode_download(std::string url, fs::path file, download_limits limits)
    : url_(std::move(url)), file_(std::move(file)), limits_(limits) {}

download_progress episode_download::progress() const {
    std::lock_guard lock(mu_);
    return progress_;
}

fs::path episode_download::part_file() const {
    fs::path part = file_;
    part += ".part";
    return part;
}

void episode_download::finish(download_phase phase, std::string failure) {
    // Phase and reason change under one lock, so a reader never sees failed without its sentence.
    std::lock_guard lock(mu_);
    progress_.phase = phase;
    progress_.failure = std::move(failure);
}

void episode_download::run(const std::stop_token& stop) {
    const fs::path part = part_file();
    std::error_code ec;
    fs::remove(part, ec);  // a part left by a broken run; never resumed
    part_transfer transfer;
    transfer.url = url_;
    transfer.headers = net::browser_headers();
    transfer.limits = limits_;
    transfer.should_abort = [&] { return stop.stop_requested(); };
    transfer.on_progress = [this](long long in_part, std::optional<long long> size) {
        std::lock_guard lock(mu_);
        progress_.answered = true;
        progress_.received = in_part;
        progress_.expected = size;
    };
    const transfer_result result = fetch_into_part(part, transfer);
    if (result.end == transfer_end::complete) {
        // Nothing here touches file_ before this rename, so until then an existing file keeps its
        // contents.
        if (fs::rename(part, file_, ec); !ec) return finish(download_phase::done);
        fs::remove(part, ec);
        return finish(download_phase::failed, "Unable to write to file.");
    }
    fs::remove(part, ec);
    finish(result.end == transfer_end::stopped ? download_phase::cancelled : download_phase::failed, result.failure);
}

}  // namespace quillet::player
