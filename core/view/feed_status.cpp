/*
 * Turns a feed record into the status line shown to the user. The status code is settled first,
 * then put into words, and the last check's date, the feed's key and the last result follow, with
 * the date and result left out when empty.
 */
#include "core/view/feed_status.h"

#include <array>
#include <utility>

namespace quillet::view {

std::optional<std::string> status_code_sentence(int status) {
    static const std::array<std::pair<int, const char*>, 8> sentences = {{
        {200, "Feed is okay."},
        {410, "Feed perminantly deleted."},
        {404, "Feed not found."},
        {301, "Feed perminantly moved to a new location."},
        {302, "Feed has been moved to a different location temporarily."},
        {403, "Forbidden. Did you provide the correct username and password? Perhaps the server is down."},
        {401, "Forbidden. Did you provide the correct username and password?"},
        {500, "An internal server error. this is not your fault, and is up to the website administrator to fix."},
    }};
    for (const auto& [code, sentence] : sentences)
        if (code == status) return sentence;
    return std::nullopt;
}

// The parts are joined as they are: each carries its own blanks and periods.
std::string feed_status_text(const feed_record& record) {
    std::string text;
    // Stays 404 when no parse is loaded, whatever status the record holds, so such a feed is
    // reported as not found.
    int status = 404;
    if (!record.feed) text = "Feed is still being loaded or was not accessible.";
    // A failed check keeps the last good parse, so the record holds the latest answer.
    else status = record.http_status;
    // Only a loaded record can miss the table, as 404 is in it. The assignment therefore replaces
    // nothing: 503 gives "An unknown error was returned, 503."
    if (const auto sentence = status_code_sentence(status)) text += "Current feed status: " + *sentence;
    else text = "An unknown error was returned, " + std::to_string(status) + ".";
    if (!record.last_check_date.empty()) text += " It was last updated on " + record.last_check_date;
    text += " The feed url is: " + record.key;
    if (!record.last_check_result.empty()) text += ". Last update message: " + record.last_check_result;
    return text;
}

}  // namespace quillet::view
