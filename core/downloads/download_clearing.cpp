#include "core/downloads/download_clearing.h"

#include "core/downloads/download_files.h"
#include "core/state/worker_pool.h"
#include "core/text/scope_guard.h"

namespace fs = std::filesystem;

namespace quillet::downloads {

std::shared_ptr<download_clearing> download_clearing::start(worker_pool& workers, std::vector<fs::path> files) {
    auto clearing = std::make_shared<download_clearing>(Private{}, std::move(files));
    workers.start("delete downloads", [clearing](std::stop_token stop) { clearing->run(stop); });
    return clearing;
}

download_clearing::download_clearing(Private, std::vector<fs::path> files) : files_(std::move(files)) {}

void download_clearing::run(const std::stop_token& stop) {
    const scope_guard done([this] { finished_.store(true, std::memory_order_release); });
    const auto count = static_cast<long long>(files_.size());
    for (std::size_t i = 0; i < files_.size() && !stop.stop_requested(); ++i) {
        percent_.store(static_cast<int>(static_cast<long long>(i) * 100 / count), std::memory_order_relaxed);
        ++(delete_download(files_[i]) ? deleted_ : errors_);
    }
}

std::string clearing_report(int deleted, int errors) {
    return "A total of " + std::to_string(deleted) + " files were deleted. " + std::to_string(errors) +
           " errors occurred.";
}

}  // namespace quillet::downloads
