// The transfer every episode download goes through: the body of an episode's address
// goes into a part file beside the episode, from the start or after the bytes the part
// already holds. The answer is judged before a byte is written: only a 2xx that is not
// a web page, and for a resume a 206 for exactly the missing bytes (a 200 brings the
// whole body, which then fills the part again). A body that is empty, or grows past
// its cap, deletes the part; otherwise the part file is the caller's to rename or
// delete. A failure says why in a sentence.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet::player {

struct download_limits {
    long connect_timeout_s = 15;
    // A transfer that moves less than a byte a second for this long has stalled.
    long stall_timeout_s = 60;
    // A body without an end stops here; one with a length stops at its length.
    std::size_t max_body_bytes = std::size_t{4} << 30;
    // A compressed body may unpack to this many times its size (past its first MiB).
    std::size_t max_expansion = 100;
};

using header_list = std::vector<std::pair<std::string, std::string>>;

// The size of a body as its headers announce it; nothing when they do not, or when the
// body comes compressed and so arrives larger than announced.
std::optional<long long> announced_length(const header_list& headers);

enum class transfer_end {
    complete,      // the part holds the whole episode
    more_to_come,  // a resume brought a range that ended before the episode does
    had_it_all,    // a resume was answered 416: the part already held every byte
    refused,       // the answer was not the episode's bytes; the part is as it was
    discarded,     // the body was empty or passed its cap; the part is deleted
    broken,        // the transfer failed or ended short; the part keeps what arrived
    write_failed,  // the part could not be written
    stopped,       // should_abort asked for it; the part keeps what arrived
};

struct transfer_result {
    transfer_end end = transfer_end::broken;
    std::string failure;  // a sentence, unless complete
};

struct part_transfer {
    std::string url;
    header_list headers;
    // As net::request has it: "" lets libcurl offer and decode every encoding; nothing
    // asks for the bytes as they are, which resuming needs.
    std::optional<std::string> accept_encoding = "";
    download_limits limits;
    // The bytes the part already holds; the server is asked for the rest. 0 = all of it.
    long long resume_from = 0;
    std::function<bool()> should_abort;
    // The bytes in the part and the episode's whole size when known: once the answer is
    // accepted, then after every piece written.
    std::function<void(long long in_part, std::optional<long long> size)> on_progress;
};

transfer_result fetch_into_part(const std::filesystem::path& part, const part_transfer& transfer);

}  // namespace quillet::player
