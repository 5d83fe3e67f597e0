// Deleting every downloaded file on a worker: the window reads how far it went and,
// once it is over, how many files went and how many could not.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace quillet {
class worker_pool;
}

namespace quillet::downloads {

class download_clearing {
    struct Private {};

public:
    static std::shared_ptr<download_clearing> start(worker_pool& workers, std::vector<std::filesystem::path> files);
    download_clearing(Private, std::vector<std::filesystem::path> files);

    // Before each file: its place in the list times 100 over the list's length.
    int percent() const { return percent_.load(std::memory_order_relaxed); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    int deleted() const { return deleted_; }  // once finished
    int errors() const { return errors_; }    // once finished

private:
    void run(const std::stop_token& stop);

    const std::vector<std::filesystem::path> files_;
    std::atomic<int> percent_{0};
    std::atomic<bool> finished_{false};
    int deleted_ = 0;
    int errors_ = 0;
};

// "A total of 3 files were deleted. 1 errors occurred."
std::string clearing_report(int deleted, int errors);

}  // namespace quillet::downloads
