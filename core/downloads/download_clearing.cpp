/*
 * Deletes files one by one through a supplied function and counts the outcomes. The percentage is
 * atomic for reading during run(), while the counters are plain ints.
 */
#include "core/downloads/download_clearing.h"

namespace fs = std::filesystem;

namespace quillet::downloads {

download_clearing::download_clearing(std::vector<fs::path> files, deleter delete_one)
    : files_(std::move(files)), delete_one_(std::move(delete_one)) {}

void download_clearing::run(const std::stop_token& stop) {
    const auto count = static_cast<long long>(files_.size());
    for (std::size_t i = 0; i < files_.size() && !stop.stop_requested(); ++i) {
        // Four files give 0, 25, 50 and 75; an empty list skips the division.
        percent_.store(static_cast<int>(static_cast<long long>(i) * 100 / count), std::memory_order_relaxed);
        ++(delete_one_(files_[i]) ? deleted_ : errors_);
    }
}

std::string clearing_report(int deleted, int errors) {
    return "A total of " + std::to_string(deleted) + " files were deleted. " + std::to_string(errors) +
           " errors occurred.";
}

}  // namespace quillet::downloads
