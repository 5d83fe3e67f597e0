/*
 * Gathers the feeds of an import and words the messages about them. Each address goes through add,
 * which checks it and puts it among the entries or, refused, among the skipped; a repeated feed
 * goes to neither. The messages open with a count or the caller's text, and with_skipped appends
 * what was mended or left out.
 */
#include "core/exchange/import_list.h"

#include "core/engine/feed_address.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <algorithm>

namespace quillet {

namespace {
constexpr std::size_t kMostShownBytes = 200;

// Outside text as one line of a box: valid UTF-8, no control characters, not overlong.
std::string fit_to_show(std::string_view raw) {
    std::string out = utf8::without_direction_overrides(utf8::make_valid(text::trim_blanks(raw)));
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    // Going byte by byte is fine in UTF-8, since the bytes of a longer character are all 0x80 or
    // above. A line break inside the text becomes "?", which keeps it to one line.
    std::replace_if(out.begin(), out.end(), control, '?');
    if (out.size() > kMostShownBytes) out = utf8::cut(out, kMostShownBytes) + "...";
    return out;
}

std::string with_skipped(std::string message, const import_list& list) {
    if (list.text_replaced)
        message += "\n\nSome names in the file were not valid text; what could not be read was replaced.";
    if (list.skipped.empty()) return message;
    return message + "\n\nThese were left out, as they are not web addresses:\n" + listed_lines(list.skipped);
}
}  // namespace

void import_list::add(std::string_view address, std::optional<std::string> title) {
    const checked_address checked = check_feed_address(address);
    if (!checked.refusal.empty()) return skip(address);
    // Two spellings of one feed (a login written in one, say) are one feed.
    if (listed_.insert(checked.address).second)
        entries.push_back({std::string(text::trim_blanks(address)), std::move(title)});
}

void import_list::skip(std::string_view what) { skipped.push_back(fit_to_show(what)); }

import_list addresses_from_lines(std::string_view text) {
    import_list list;
    while (!text.empty()) {
        // CR and LF each end a line, so CR LF yields an extra empty line, which the "http" test
        // passes over.
        const auto end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (line.starts_with("http")) list.add(line);
        // The last line may lack a line end. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never finish.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return list;
}

std::string found_in_file_message(const import_list& list) {
    return with_skipped(std::to_string(list.entries.size()) + " feeds found in the file. Now importing.", list);
}

std::string found_in_lines_message(const import_list& list) {
    return with_skipped(std::to_string(list.entries.size()) + " URL's found. Now processing.", list);
}

std::string nothing_to_import_message(std::string_view nothing, const import_list& list) {
    return with_skipped(std::string(nothing), list);
}

std::string listed_lines(const std::vector<std::string>& items, std::size_t most) {
    std::string out;
    const std::size_t shown = std::min(items.size(), most);
    for (std::size_t i = 0; i < shown; ++i) out += (i ? "\n" : "") + items[i];
    // With 25 items and a limit of 20, twenty lines are followed by "and 5 more."
    if (items.size() > shown) out += "\nand " + std::to_string(items.size() - shown) + " more.";
    return out;
}

}  // namespace quillet
