/*
 * Fetches a body over HTTP into a part file and sorts the outcome into one transfer_end.
 * part_writer::run fills in a request whose callbacks do the work: take_answer judges the headers
 * and opens the part, write adds each chunk. They return false to end the transfer. Once perform
 * returns, run closes the part, and judge weighs what the callbacks noted against the response and
 * the byte count. The part is opened only after the headers are accepted, so a refused answer
 * leaves it untouched.
 */
#include "core/player/episode_transfer.h"

#include "core/net/http.h"
#include "core/text/ascii.h"
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

namespace quillet::player {

namespace {

std::string header_value(const header_list& headers, std::string_view name) {
    // Names are compared exactly and the callers here pass lower-case ones, so the list must hold
    // lower-case names. The first of several wins.
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return {};
}

std::optional<long long> whole_number(std::string_view text) {
    long long n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars stops at the first character it cannot read, so the end is checked too: "12a" is
    // refused, not read as 12.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
    return n;
}

bool is_web_page(const header_list& headers) {
    const std::string type = text::to_lower_ascii(text::trim_blanks(header_value(headers, "content-type")));
    return type.starts_with("text/html") || type.starts_with("application/xhtml+xml");
}

// "bytes 100-199/1000" or "bytes 100-199/*".
struct byte_range {
    long long first = 0;
    long long last = 0;
    std::optional<long long> total;
};

std::optional<byte_range> content_range(const header_list& headers) {
    const std::string value(text::trim_blanks(header_value(headers, "content-range")));
    if (!text::starts_with_ignoring_ascii_case(value, "bytes ")) return std::nullopt;
    const std::string_view spec = text::trim_blanks(std::string_view(value).substr(6));
    // "bytes 100-199/1000" splits into 100, 199 and 1000. Offsets count from 0 and last is
    // inclusive, so a total of 199 would be refused: byte 199 needs a total of at least 200.
    const auto dash = spec.find('-');
    const auto slash = spec.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    const auto first = whole_number(spec.substr(0, dash));
    const auto last = whole_number(spec.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) return std::nullopt;
    byte_range range{*first, *last, std::nullopt};
    if (const std::string_view total = spec.substr(slash + 1); total != "*") {
        range.total = whole_number(total);
        if (!range.total || *range.total <= *last) return std::nullopt;
    }
    return range;
}

constexpr const char* kWriteFailure = "Unable to write to file.";
// The most libcurl takes at a time; episodes are large.
constexpr long kReceiveBufferBytes = 512 * 1024;

// What the answer's headers make of the transfer.
struct accepted_answer {
    bool appending = false;            // the body goes after the bytes the part holds
    long long range_end = 0;           // for a range: the part's size once it has arrived
    std::optional<long long> size;     // the episode's whole size, when known
};

// Good for one run, since the members hold the state of a single transfer. part_ and t_ are
// references, so the caller's objects must live until run returns.
class part_writer {
public:
    part_writer(const std::filesystem::path& part, const part_transfer& transfer) : part_(part), t_(transfer) {}

    transfer_result run() {
        net::request req;
        req.url = t_.url;
        req.headers = t_.headers;
        req.accept_encoding = t_.accept_encoding;
        req.connect_timeout_s = t_.limits.connect_timeout_s;
        req.low_speed_time_s = t_.limits.stall_timeout_s;
        req.max_body_bytes = t_.limits.max_body_bytes;
        req.max_expansion = t_.limits.max_expansion;
        // An open-ended range: with 500 bytes held, "500-" asks from offset 500, the first missing
        // byte, to the end.
        if (t_.resume_from > 0) req.range = std::to_string(t_.resume_from) + "-";
        req.receive_buffer_bytes = kReceiveBufferBytes;
        req.should_abort = [this] { return aborted(); };
        req.on_headers = [this](int status, const header_list& headers) { return take_answer(status, headers); };
        req.on_chunk = [this](std::string_view chunk) { return write(chunk); };
        const net::response answer = net::perform(req);
        // close can report a write error that the writes did not, so its result goes to judge. A
        // part that was never opened counts as closed.
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        transfer_result result = judge(answer, closed);
        if (result.end == transfer_end::discarded) ::unlink(part_.c_str());
        return result;
    }

private:
    bool aborted() const { return t_.should_abort && t_.should_abort(); }

    bool take_answer(int status, const header_list& headers) {
        if (!accept(status, headers)) return false;
        if (!open_part()) {
            write_failed_ = true;
            return false;
        }
        if (t_.on_progress) t_.on_progress(in_part_, answer_.size);
        return true;
    }

    bool accept(int status, const header_list& headers) {
        const bool resuming = t_.resume_from > 0;
        // Only a resume takes 416 as had_it_all; on a fresh download it falls to the status
        // refusal below.
        if (resuming && status == 416) {
            had_it_all_ = true;
            return false;
        }
        if (status < 200 || status > 299) refusal_ = "The server answered with status " + std::to_string(status) + ".";
        else if (is_web_page(headers)) refusal_ = "The server sent a web page instead of the episode.";
        else if (status == 206) accept_range(headers);
        else answer_.size = announced_length(headers);
        return refusal_.empty();
    }

    void accept_range(const header_list& headers) {
        const auto range = content_range(headers);
        // A range that nobody asked for, or that starts elsewhere, would put bytes at the wrong
        // offset, so first must equal the bytes already held.
        if (t_.resume_from == 0 || !range || range->first != t_.resume_from) {
            refusal_ = "The server sent another part of the episode than the one asked for.";
            return;
        }
        answer_.appending = true;
        // last is inclusive: resuming at 500, "500-799/1000" gives 800, the count in_part_ reaches
        // from 500 once the range is in.
        answer_.range_end = range->last + 1;
        answer_.size = range->total;
    }

    // A part that is resumed must still hold exactly what was measured; a new one is
    // made fresh, never written through a link.
    bool open_part() {
        // Also the way for a resume answered with 200: the old bytes are truncated and in_part_
        // stays 0.
        if (!answer_.appending) {
            fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            return fd_ >= 0;
        }
        // No O_CREAT: a part that has vanished must fail, because the server sends only the tail.
        // If a check below fails, run still closes the descriptor.
        fd_ = ::open(part_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != t_.resume_from) return false;
        in_part_ = t_.resume_from;
        return true;
    }

    bool write(std::string_view chunk) {
        if (aborted()) return false;
        if (!platform::write_all(fd_, chunk)) {
            write_failed_ = true;
            return false;
        }
        in_part_ += static_cast<long long>(chunk.size());
        if (t_.on_progress) t_.on_progress(in_part_, answer_.size);
        return true;
    }

    transfer_result judge(const net::response& answer, bool closed) const {
        // The causes noted by the callbacks are tested before answer.error, so a transfer they
        // ended is not reported as a general failure.
        if (aborted()) return {transfer_end::stopped, "The download was cancelled."};
        if (write_failed_ || !closed) return {transfer_end::write_failed, kWriteFailure};
        if (had_it_all_) return {transfer_end::had_it_all, {}};
        if (!refusal_.empty()) return {transfer_end::refused, refusal_};
        if (answer.too_large) return {transfer_end::discarded, "The download was stopped: " + answer.error};
        if (!answer.error.empty()) return {transfer_end::broken, "The download failed: " + answer.error};
        // A resumed part counts from resume_from, so this catches empty bodies of fresh downloads;
        // an empty range body fails the length check below.
        if (in_part_ == 0) return {transfer_end::discarded, "The server sent an empty answer instead of the episode."};
        // A fresh body of unknown size is compared with itself, so any length passes.
        const long long expected = answer_.appending ? answer_.range_end : answer_.size.value_or(in_part_);
        if (in_part_ != expected) return ended_short(expected);
        // The range came whole but stops early: "500-799/1000" leaves 800 of 1000 bytes, and the
        // caller can resume from 800.
        if (answer_.appending && answer_.size && in_part_ < *answer_.size)
            return {transfer_end::more_to_come, ended_short(*answer_.size).failure};
        return {transfer_end::complete, {}};
    }

    transfer_result ended_short(long long expected) const {
        return {transfer_end::broken, "The download ended after " + std::to_string(in_part_) + " of " +
                                          std::to_string(expected) + " bytes."};
    }

    const std::filesystem::path& part_;
    const part_transfer& t_;
    int fd_ = -1;
    accepted_answer answer_;
    long long in_part_ = 0;
    bool write_failed_ = false;
    bool had_it_all_ = false;
    std::string refusal_;
};

}  // namespace

std::optional<long long> announced_length(const header_list& headers) {
    const std::string encoding = text::to_lower_ascii(text::trim_blanks(header_value(headers, "content-encoding")));
    if (!encoding.empty() && encoding != "identity") return std::nullopt;  // libcurl hands over more than announced
    return whole_number(text::trim_blanks(header_value(headers, "content-length")));
}

transfer_result fetch_into_part(const std::filesystem::path& part, const part_transfer& transfer) {
    return part_writer(part, transfer).run();
}

}  // namespace quillet::player
