// A feed's chosen episodes downloaded one after another on a worker. Each episode
// comes into "<file>.partial" beside its file and is renamed to the file only once
// whole, so a file of the episode's name is always a finished one, and a partial
// file left by a failure, an abort or the program's end is resumed by the next run.
// The worker keeps to the feed folder it was started for: it names episodes in that
// folder's information table, read and written under the folder's lock, and holds
// its own transfer state, which the window reads through progress().
#pragma once

#include "core/downloads/archive_episodes.h"
#include "core/player/episode_transfer.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillet::downloads {

struct archive_plan {
    std::string feed_key;
    std::string feed_title;       // as the screen shows it
    std::filesystem::path folder;  // the feed's folder; the episodes go to its "downloads"
    std::vector<archive_episode> episodes;
};

struct archive_limits {
    player::download_limits transfer;
    // The whole size check of an episode already partly on disk.
    long size_check_timeout_s = 15;
};

struct archive_progress {
    int file_percent = 0;
    // The share of the episodes before the one in hand.
    int archive_percent = 0;
    bool finished = false;
};

struct archive_result {
    int downloaded = 0;
    int already_complete = 0;
    int failed = 0;
    bool aborted = false;
    bool write_failed = false;  // an episode could not be written: the run stopped there
    std::string first_failure;  // the first episode that failed and why
};

class archive_download {
public:
    explicit archive_download(archive_plan plan, archive_limits limits = {});

    // Downloads the plan's episodes in turn; a stop ends it as an abort does.
    void run(const std::stop_token& stop);

    const archive_plan& plan() const { return plan_; }
    archive_progress progress() const;
    // The counts once finished.
    archive_result result() const;
    // Stops the transfer in hand; its partial file stays to be resumed.
    void abort() { aborted_ = true; }

private:
    enum class episode_end { downloaded, already_complete, failed, write_failed, stopped };
    struct episode_outcome {
        episode_end end;
        std::string failure;
    };

    void count(const archive_episode& episode, const episode_outcome& outcome);
    episode_outcome fetch(const archive_episode& episode, const std::stop_token& stop);
    episode_outcome fetch_into(const archive_episode& episode, const std::filesystem::path& file,
                               const std::stop_token& stop);
    episode_outcome transfer(const archive_episode& episode, const std::filesystem::path& file, long long held,
                             const std::stop_token& stop);
    std::optional<long long> trusted_size(const std::string& address, const std::stop_token& stop) const;

    const archive_plan plan_;
    const archive_limits limits_;
    std::atomic<bool> aborted_{false};
    std::atomic<int> file_percent_{0};
    std::atomic<int> archive_percent_{0};
    std::atomic<bool> finished_{false};
    mutable std::mutex mu_;
    archive_result result_;
};

// The file an episode is downloaded into until it is whole.
std::filesystem::path partial_file(const std::filesystem::path& episode_file);

// What the end of a run tells the user: finished, failed (episodes failed and none was
// downloaded), aborted or stopped, and how many episodes were downloaded, were already
// there and failed.
std::string archive_end_message(const archive_result& result);

}  // namespace quillet::downloads
