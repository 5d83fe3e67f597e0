/*
 * Fetches the published digest, streams the installer into a partial file while hashing it, and
 * renames it into place once length and digest agree. The object opens the file and hands out the
 * transfer as a function; the worker running that function and the object meet only in the shared
 * download_progress. The worker reports through atomics and ends by setting the status and waking
 * whoever waits in cancel().
 */
#include "core/updater/installer_download.h"

#include "core/net/http.h"
#include "core/updater/maker_site.h"
#include "core/updater/sha256.h"
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unistd.h>

namespace quillet::updater {

// Owned jointly by the installer_download and the function from work(), so it lasts until both are
// gone. The atomics can be read at any time without `mu`, which guards `ended` for the wait in
// cancel().
struct download_progress {
    installer_request request;
    std::filesystem::path partial;
    int fd = -1;  // the worker's alone once it has started
    std::atomic<download_status> status{download_status::running};
    std::atomic<long long> received{0};
    std::atomic<long long> expected{-1};  // -1: no length announced
    std::stop_source cancel;
    std::mutex mu;
    std::condition_variable worker_ended;
    bool ended = false;
};

namespace {

constexpr std::size_t kMaxChecksumFileBytes = 4096;
// Far above any installer of this program; an endless answer must not fill the disk.
constexpr std::size_t kMaxInstallerBytes = std::size_t{1} << 30;
// How long cancelling waits for the worker; the worker cleans up after itself anyway.
constexpr auto kCancelWait = std::chrono::seconds(10);

bool is_success(int status) { return status >= 200 && status <= 299; }

// A Content-Length of digits only, as a count; nothing for anything else.
std::optional<long long> length_of(const std::string& value) {
    // Eighteen digits are at most 999999999999999999, which fits a long long, so stoll below
    // cannot overflow. An empty value, a sign or a blank is refused.
    const bool digits = !value.empty() && value.size() <= 18 &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return std::nullopt;
    return std::stoll(value);
}

std::optional<std::string> fetch_published_digest(const installer_request& request,
                                                  const std::function<bool()>& stopped) {
    net::request req;
    req.url = checksum_address(request.address);
    req.max_body_bytes = kMaxChecksumFileBytes;
    req.should_abort = stopped;
    apply_limits(request.checksum_limits, req);
    const net::response res = net::perform(req);
    if (!res.ok() || !is_success(res.status)) return std::nullopt;
    return published_digest(res.body);
}

// Takes the descriptor by reference and sets it to -1 even on failure, so run_download does not
// close the same number again.
bool close_flushed(int& fd) {
    const bool flushed = fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    fd = -1;
    return flushed && closed;
}

// The published digest first, then the installer into the partial file, then the
// checks, then the rename into place.
download_status fetch_installer(download_progress& p, const std::function<bool()>& stopped) {
    // Without a digest there is nothing to check against, so the large request is not even
    // started.
    const auto published = fetch_published_digest(p.request, stopped);
    if (stopped()) return download_status::cancelled;
    if (!published) return download_status::request_failed;

    sha256 hash;
    bool answered = false;
    bool write_error = false;
    net::request req;
    req.url = p.request.address;
    req.accept_encoding = std::nullopt;  // the bytes as published, so their length and digest hold
    req.max_body_bytes = kMaxInstallerBytes;
    req.should_abort = stopped;
    apply_limits(p.request.limits, req);
    req.on_headers = [&](int status, const std::vector<std::pair<std::string, std::string>>& headers) {
        // Refusing here leaves `answered` false, which ends as request_failed; an unreadable
        // length takes the same way.
        if (!is_success(status)) return false;
        for (const auto& [name, value] : headers) {
            if (name != "content-length") continue;
            const auto length = length_of(value);
            if (!length) return false;
            p.expected = *length;
        }
        answered = true;
        return true;
    };
    req.on_chunk = [&](std::string_view chunk) {
        // Hashed chunk by chunk as it is written, so the file need not be read back for its
        // digest.
        hash.add(chunk);
        if (!platform::write_all(p.fd, chunk)) {
            write_error = true;
            return false;
        }
        p.received += static_cast<long long>(chunk.size());
        return true;
    };
    const net::response res = net::perform(req);
    // The order decides which cause is reported. A stop or a failed write also breaks off the
    // transfer, so both are asked about before the response's own error.
    if (stopped()) return download_status::cancelled;
    if (write_error) return download_status::write_failed;
    if (!answered) return download_status::request_failed;
    if (!res.error.empty()) return download_status::read_failed;
    // With 1000 announced and 999 received this is a read failure. At -1 there is no length to
    // compare, and the digest alone decides.
    if (p.expected >= 0 && p.received != p.expected) return download_status::read_failed;
    // Flushed before the rename, so the destination name is not given to bytes that have yet to
    // reach the disk.
    if (!close_flushed(p.fd)) return download_status::write_failed;
    if (hash.hex_digest() != *published) return download_status::checksum_failed;
    std::error_code ec;
    // The partial file lies in the destination's directory, so the rename replaces an older file
    // in one step, without copying.
    std::filesystem::rename(p.partial, p.request.destination, ec);
    return ec ? download_status::write_failed : download_status::complete;
}

// The worker: whatever ends the download, the file is closed, a partial file never
// stays behind, and the status is published last.
void run_download(const std::shared_ptr<download_progress>& p, std::stop_token pool_stop) {
    // Either the worker pool's stop or cancel() ends the transfer; fetch_installer passes this
    // same test to both requests.
    const std::function<bool()> stopped = [&] { return pool_stop.stop_requested() || p->cancel.stop_requested(); };
    // The value that stands if fetch_installer throws, for instance from the hashing.
    download_status end = download_status::write_failed;
    try {
        end = fetch_installer(*p, stopped);
    } catch (...) {
        // counted as a failed write below: nothing usable was made
    }
    // Still open after every end that came before close_flushed.
    if (p->fd >= 0) close(p->fd);
    p->fd = -1;
    if (end != download_status::complete) {
        std::error_code ec;
        std::filesystem::remove(p->partial, ec);
    }
    {
        // Setting `ended` under the lock keeps cancel() from missing the wake-up between testing
        // it and going to sleep. The partial file is already gone by then unless it became the
        // destination.
        std::lock_guard lock(p->mu);
        p->status = end;
        p->ended = true;
    }
    p->worker_ended.notify_all();
}

}  // namespace

installer_download::installer_download(installer_request request)
    : progress_(std::make_shared<download_progress>()) {
    progress_->request = std::move(request);
    progress_->partial = progress_->request.destination;
    // += extends the file name itself, "a.deb" to "a.deb.part", where /= would name an entry
    // inside it.
    progress_->partial += ".part";
    // O_TRUNC empties a partial file left from before; O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    progress_->fd = open(progress_->partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (progress_->fd < 0)
        throw platform::file_error("Cannot create " + progress_->partial.string() + ": " + std::strerror(errno));
}

std::function<void(std::stop_token)> installer_download::work() const {
    // Captures the shared state instead of `this`, so the function may outlive the object.
    return [p = progress_](std::stop_token stop) { run_download(p, stop); };
}

installer_download::~installer_download() { cancel(); }

download_status installer_download::status() const { return progress_->status; }

long long installer_download::received_bytes() const { return progress_->received; }

int installer_download::percent() const {
    // Read once, so the value tested for zero is the one divided by. 50 of 200 bytes give 25.
    const long long expected = progress_->expected;
    if (expected <= 0) return 0;
    return static_cast<int>(std::min<long long>(100, progress_->received * 100 / expected));
}

const std::filesystem::path& installer_download::destination() const { return progress_->request.destination; }

std::filesystem::path installer_download::partial_file() const { return progress_->partial; }

void installer_download::cancel() {
    progress_->cancel.request_stop();
    std::unique_lock lock(progress_->mu);
    // Returns at once if the worker has already ended, so calling cancel() again, as the
    // destructor does, costs nothing then.
    progress_->worker_ended.wait_for(lock, kCancelWait, [this] { return progress_->ended; });
}

}  // namespace quillet::updater
