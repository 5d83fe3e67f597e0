/*
 * Decides whether a feed project can be written as RSS and words the message for the first thing
 * that stops it. export_problem runs the channel checks, then those of the items in order, then
 * the category check, and returns at the first message. The character and duration tests look at
 * the text alone and keep no state. Repeated channel keys are not reported by export_problem;
 * drop_repeated_channel_keys takes them out of the project in place.
 */
#include "core/builder/export_checks.h"

#include "core/text/utf8.h"

#include <algorithm>
#include <set>

namespace quillet::builder {

namespace {

// The empty text needs its own test, since std::all_of is true for an empty range.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and has no overflow check. "07" gives 0 * 10 + 0 = 0, then 0 * 10 + 7 = 7.
int number_of(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

// One or two digits (`exact_two` asks for two) whose value is at most `max`.
bool part_fits(std::string_view part, bool exact_two, int max) {
    const bool width_ok = exact_two ? part.size() == 2 : !part.empty() && part.size() <= 2;
    // The order matters: the width check limits number_of to two digits, so to 99 at most, and
    // all_digits keeps other characters out of its sum.
    return width_ok && all_digits(part) && number_of(part) <= max;
}

// Leaves out the surrogates U+D800 to U+DFFF, U+FFFE, U+FFFF and the control characters below
// U+0020 other than tab, line feed and carriage return.
bool xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool in_list(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::optional<std::string> channel_problem(const field_list& channel) {
    for (const auto& f : channel) {
        if (f.value.empty()) return "You need to fill out " + f.key + ".";
        if (!xml_text_allowed(f.value))
            return "The " + f.key + " of the feed holds a character that an RSS file cannot hold.";
    }
    return std::nullopt;
}

// The item must hold at least one field, because front() is read before any check.
std::optional<std::string> item_problem(const field_list& item, feed_kind kind) {
    const std::string& title = item.front().value;
    for (const auto& f : item) {
        if (f.value.empty()) return "you need to fill out " + f.key + " of item " + title + " first.";
        if (!xml_text_allowed(f.value))
            return "The " + f.key + " of item " + title + " holds a character that an RSS file cannot hold.";
        if (f.key == "itunes:duration" && !valid_duration(f.value))
            return "Invalid format for " + f.value + " of item " + f.key +
                   ". Format should be either just seconds(below 60), mm:ss(minute:seconds), or "
                   "hh:mm:ss(hour:minute:second). All figures should be double figures, or 01, 02 ETC when "
                   "required. See the documentation for more information.";
        if (f.key == "itunes:explicit" && f.value != "clean" && f.value != "no" && f.value != "yes")
            return "Invalid entry for " + f.value + " of item " + f.key +
                   ". Must be either yes, no, or clean. All lower case, with no spaces or punctuation.";
    }
    // Tested after the loop, so an unfilled field of a podcast item is reported before its missing
    // audio file.
    if (kind == feed_kind::podcast && !has_media(item)) return "A file has yet to be associated with item " + title + ".";
    return std::nullopt;
}

}  // namespace

// Cuts the text at its colons and judges it by the number of parts. "1:02:03" passes, "1:30" fails
// because minutes need two digits there, "60" fails as above 59, and "12:" fails on its empty
// second part.
bool valid_duration(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    switch (parts.size()) {
        case 1: return part_fits(parts[0], false, 59);
        case 2: return part_fits(parts[0], true, 59) && part_fits(parts[1], true, 59);
        case 3: return part_fits(parts[0], false, 99) && part_fits(parts[1], true, 59) && part_fits(parts[2], true, 59);
        default: return false;
    }
}

bool xml_text_allowed(std::string_view text) {
    if (!utf8::valid(text)) return false;
    const std::u32string chars = utf8::decode(text);
    return std::all_of(chars.begin(), chars.end(), xml_char);
}

bool drop_repeated_channel_keys(feed_project& project) {
    std::set<std::string> seen;
    // insert gives false for a key met before. The set holds copies of the keys, so it stays right
    // while remove_if moves fields forward.
    const auto repeated = std::remove_if(project.channel.begin(), project.channel.end(),
                                         [&](const project_field& f) { return !seen.insert(f.key).second; });
    const bool any = repeated != project.channel.end();
    project.channel.erase(repeated, project.channel.end());
    return any;
}

std::optional<std::string> export_problem(const feed_project& project, const std::vector<std::string>& categories) {
    if (auto problem = channel_problem(project.channel)) return problem;
    for (const auto& item : project.items)
        if (auto problem = item_problem(item, project.kind)) return problem;
    // An empty category never gets here, as channel_problem has refused it. The text template has
    // no such key, so this loop passes over a feed made from it.
    for (const auto& f : project.channel)
        if (f.key == "itunes:category" && !in_list(categories, f.value))
            return "Invalid entry for itunes;category. Please see the docs for a list of valid categories.";
    return std::nullopt;
}

}  // namespace quillet::builder
