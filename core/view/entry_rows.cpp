#include "core/view/entry_rows.h"

#include "core/store/feed_store.h"
#include "core/text/utf8.h"
#include "core/view/episode_links.h"
#include "core/view/feed_text.h"

#include <algorithm>

namespace quillet::view {

namespace {
// Characters that would break a row in two or show as nothing.
bool breaks_a_line(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

std::string on_one_line(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : utf8::decode(text)) utf8::append(out, breaks_a_line(c) ? U' ' : c);
    return out;
}

// A text field lays out a long line in time that grows faster than its length, and
// a megabyte of summary would hold the window for seconds.
constexpr std::size_t kLongestLine = 2000;
constexpr std::size_t kLongestSummary = 50000;

// Where a line that began at `start` is broken: after its last blank within the
// longest line, or, without a blank, before the character that would pass it.
std::size_t line_break_after(const std::string& text, std::size_t start) {
    const std::size_t limit = start + kLongestLine;
    const std::size_t blank = text.rfind(' ', limit);
    if (blank != std::string::npos && blank > start) return blank;
    std::size_t at = limit;
    while (at > start && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;  // not inside a character
    return at > start ? at : limit;
}

std::string with_short_lines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / kLongestLine);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end - start <= kLongestLine) {
            out.append(text, start, end - start + (end < text.size() ? 1 : 0));
            start = end + 1;
            continue;
        }
        const std::size_t cut = line_break_after(text, start);
        out.append(text, start, cut - start).append("\n");
        start = text[cut] == ' ' ? cut + 1 : cut;
    }
    return out;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
}  // namespace

std::string entry_row_text(const parsed_feed& feed, std::size_t index) {
    const std::size_t count = feed.entries ? feed.entries->size() : 0;
    std::string text;
    if (index < count)
        if (const auto title = entry_title((*feed.entries)[index])) text = shown_text(on_one_line(*title));
    if (text.find_first_not_of(' ') == std::string::npos) text = "Item " + std::to_string(count - index);
    return text;
}

std::string shown_text(const std::string& text, std::size_t most) {
    if (text.size() <= most) return text;  // a character is at least one byte
    const std::u32string characters = utf8::decode(text);
    if (characters.size() <= most) return text;
    std::string out;
    for (std::size_t i = 0; i < most; ++i) utf8::append(out, characters[i]);
    return out + "\xe2\x80\xa6";  // …
}

std::string episode_file_title(const parsed_feed& feed, std::size_t index) {
    return safe_file_name(entry_row_text(feed, index));
}

std::vector<entry_row> entry_rows(const parsed_feed& feed, const std::vector<std::size_t>& entries) {
    std::vector<entry_row> rows;
    rows.reserve(entries.size());
    for (std::size_t i : entries) rows.push_back({entry_row_text(feed, i), i});
    return rows;
}

std::vector<entry_row> all_entry_rows(const parsed_feed& feed) {
    std::vector<std::size_t> every(feed.entries ? feed.entries->size() : 0);
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    return entry_rows(feed, every);
}

std::vector<std::string> detail_rows(const ordered_json& entry) {
    std::vector<std::string> rows;
    for (const auto& link : entry_links(entry)) rows.push_back((is_pane_media_link(link) ? "Media: " : "link: ") + link.href);
    if (entry.is_object())
        for (const auto& [key, value] : entry.items())
            if (value.is_string()) rows.push_back(key + ": " + strip_markup(value.get<std::string>()));
    std::sort(rows.begin(), rows.end());  // byte order is code-point order in UTF-8
    return rows;
}

std::string summary_text(const ordered_json& entry) {
    const auto it = entry.find("summary");
    return it != entry.end() && it->is_string() ? with_short_lines(shown_text(strip_markup(it->get<std::string>()), kLongestSummary)) : std::string();
}

detail_row_kind kind_of_detail_row(const std::string& row) {
    if (starts_with(row, "Media:")) return detail_row_kind::media;
    if (starts_with(row, "Link: http") || starts_with(row, "link: http")) return detail_row_kind::web_link;
    return detail_row_kind::text;
}

std::string media_row_address(const std::string& row) { return row.size() > 7 ? row.substr(7) : std::string(); }

std::string web_row_link_text(const std::string& row) { return row.size() > 5 ? row.substr(5) : std::string(); }

}  // namespace quillet::view
