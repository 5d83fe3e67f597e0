// The download of a new installer into the user's downloads folder, on a worker. The
// bytes go to a partial file beside the destination; only an answer that is complete
// (2xx, as long as it said) and whose SHA-256 matches the one published beside it
// replaces the destination. Every other end removes the partial file.
#pragma once

#include "core/updater/request_limits.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace quillet::updater {

struct download_progress;  // what the worker and the window share

enum class download_status {
    running,
    complete,         // the destination holds the checked installer
    request_failed,   // no answer, an error status, or no published checksum
    read_failed,      // the answer broke off or was shorter or longer than it said
    write_failed,     // the file could not be written
    checksum_failed,  // the bytes are not the ones published
    cancelled,
};

struct installer_request {
    std::string address;  // its checksum lies at the same address + ".sha256"
    std::filesystem::path destination;
    request_limits limits = kInstallerLimits;
    request_limits checksum_limits = kSmallAnswerLimits;
};

class installer_download {
public:
    // Creates the partial file. Throws platform::file_error when it cannot be made.
    explicit installer_download(installer_request request);
    // Cancels a download that still runs and waits for its worker.
    ~installer_download();
    installer_download(const installer_download&) = delete;
    installer_download& operator=(const installer_download&) = delete;

    // The transfer, for a worker: it shares the download's state, never the object.
    std::function<void(std::stop_token)> work() const;

    download_status status() const;
    long long received_bytes() const;
    // 0 to 100 of the announced length; 0 while no length is known.
    int percent() const;
    const std::filesystem::path& destination() const;
    std::filesystem::path partial_file() const;

    // Stops the transfer and waits (a bounded while) until the worker has ended and
    // removed the partial file. A finished download is left as it is.
    void cancel();

private:
    std::shared_ptr<download_progress> progress_;
};

}  // namespace quillet::updater
