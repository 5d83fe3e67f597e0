// One episode downloaded in the background. The body goes to "<file>.part", which
// replaces the file only when the server answered 2xx with the whole body; anything
// else deletes the part and says why, so a good file is never lost to a bad download.
// It runs on a worker; the window reads the progress on its timer.
#pragma once

#include "core/player/episode_transfer.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace quillet::player {

enum class download_phase { running, done, failed, cancelled };

struct download_progress {
    download_phase phase = download_phase::running;
    bool answered = false;  // the server's answer has arrived
    long long received = 0;
    // The size of the body as the server announced it; nothing when it did not, or
    // when the body comes compressed and so arrives larger than announced.
    std::optional<long long> expected;
    std::string failure;  // a sentence saying why, once failed
};

class episode_download {
public:
    episode_download(std::string url, std::filesystem::path file, download_limits limits = {});

    // Transfers `url` into `file`; a stop deletes the part and ends as cancelled.
    void run(const std::stop_token& stop);
    download_progress progress() const;
    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path part_file() const;

private:
    void finish(download_phase phase, std::string failure = {});

    const std::string url_;
    const std::filesystem::path file_;
    const download_limits limits_;
    mutable std::mutex mu_;
    download_progress progress_;
};

// What the download screen shows without a size: "1048576 bytes downloaded".
std::string bytes_downloaded_text(long long bytes);
// The gauge's percent, never above 100.
int download_percent(long long received, long long expected);

}  // namespace quillet::player
