// Deleting every downloaded file, run on a worker: the window reads how far it went
// and, once run() has returned, how many files went and how many could not.
#pragma once

#include "core/downloads/download_files.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillet::downloads {

class download_clearing {
public:
    // Deletes one file, true when it went.
    using deleter = std::function<bool(const std::filesystem::path&)>;

    explicit download_clearing(std::vector<std::filesystem::path> files, deleter delete_one = delete_download);
    // Deletes the files in turn until done or stopped.
    void run(const std::stop_token& stop);

    // Before each file: its place in the list times 100 over the list's length.
    int percent() const { return percent_.load(std::memory_order_relaxed); }
    int deleted() const { return deleted_; }  // once run
    int errors() const { return errors_; }    // once run

private:
    const std::vector<std::filesystem::path> files_;
    const deleter delete_one_;
    std::atomic<int> percent_{0};
    int deleted_ = 0;
    int errors_ = 0;
};

// "A total of 3 files were deleted. 1 errors occurred."
std::string clearing_report(int deleted, int errors);

}  // namespace quillet::downloads
