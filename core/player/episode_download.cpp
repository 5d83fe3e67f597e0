#include "core/player/episode_download.h"

#include "core/net/browser_headers.h"
#include "core/net/http.h"
#include "core/state/worker_pool.h"
#include "core/text/ascii.h"
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

namespace fs = std::filesystem;

namespace quillet::player {

namespace {
using header_list = std::vector<std::pair<std::string, std::string>>;

std::string header_value(const header_list& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return {};
}

std::optional<long long> announced_length(const header_list& headers) {
    const std::string encoding = text::to_lower_ascii(text::trim_blanks(header_value(headers, "content-encoding")));
    if (!encoding.empty() && encoding != "identity") return std::nullopt;  // libcurl hands over more than announced
    const std::string length(text::trim_blanks(header_value(headers, "content-length")));
    long long n = 0;
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    if (length.empty() || ec != std::errc() || end != length.data() + length.size() || n < 0) return std::nullopt;
    return n;
}

bool is_web_page(const header_list& headers) {
    const std::string type = text::to_lower_ascii(text::trim_blanks(header_value(headers, "content-type")));
    return type.starts_with("text/html") || type.starts_with("application/xhtml+xml");
}

constexpr const char* kWriteFailure = "Unable to write to file.";
}  // namespace

std::string bytes_downloaded_text(long long bytes) { return std::to_string(bytes) + " bytes downloaded"; }

int download_percent(long long received, long long expected) {
    if (expected <= 0) return 0;
    return static_cast<int>(std::min(received * 100 / expected, 100LL));
}

std::shared_ptr<episode_download> episode_download::start(worker_pool& workers, std::string url, fs::path file,
                                                          download_limits limits) {
    auto download = std::make_shared<episode_download>(Private{}, std::move(url), std::move(file), limits);
    workers.start("episode download", [download](std::stop_token stop) { download->run(stop); });
    return download;
}

episode_download::episode_download(Private, std::string url, fs::path file, download_limits limits)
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
    std::lock_guard lock(mu_);
    progress_.phase = phase;
    progress_.failure = std::move(failure);
}

void episode_download::run(const std::stop_token& stop) {
    const fs::path part = part_file();
    std::error_code ec;
    fs::remove(part, ec);  // a part left by a broken run; never written through
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return finish(download_phase::failed, kWriteFailure);

    bool write_failed = false;
    std::string refusal;
    long long received = 0;
    net::request req;
    req.url = url_;
    req.headers = net::browser_headers();
    req.connect_timeout_s = limits_.connect_timeout_s;
    req.low_speed_time_s = limits_.stall_timeout_s;
    req.should_abort = [&] { return stop.stop_requested() || cancelled_; };
    req.on_headers = [&](int status, const header_list& headers) {
        if (status < 200 || status > 299) refusal = "The server answered with status " + std::to_string(status) + ".";
        else if (is_web_page(headers)) refusal = "The server sent a web page instead of the episode.";
        if (!refusal.empty()) return false;
        std::lock_guard lock(mu_);
        progress_.answered = true;
        progress_.expected = announced_length(headers);
        return true;
    };
    req.on_chunk = [&](std::string_view chunk) {
        if (!platform::write_all(fd, chunk)) {
            write_failed = true;
            return false;
        }
        received += static_cast<long long>(chunk.size());
        std::lock_guard lock(mu_);
        progress_.received = received;
        return true;
    };
    const net::response answer = net::perform(req);
    const bool closed = ::close(fd) == 0;

    const auto expected = progress().expected;
    std::string failure;
    if (cancelled_ || stop.stop_requested()) failure = "The download was cancelled.";
    else if (write_failed || !closed) failure = kWriteFailure;
    else if (!refusal.empty()) failure = refusal;
    else if (!answer.error.empty()) failure = "The download failed: " + answer.error;
    else if (expected && received != *expected)
        failure = "The download ended after " + std::to_string(received) + " of " + std::to_string(*expected) + " bytes.";
    else if (fs::rename(part, file_, ec); ec) failure = kWriteFailure;
    if (failure.empty()) return finish(download_phase::done);

    fs::remove(part, ec);
    finish(cancelled_ || stop.stop_requested() ? download_phase::cancelled : download_phase::failed, failure);
}

}  // namespace quillet::player
