/*
 * Decides whether a server's answer holds a version to offer and whether that version is newer
 * than the running one. read_version_file lets a version through only when is_version accepts it,
 * and is_newer tests both sides the same way before compare_versions splits them into groups.
 */
#include "core/updater/versions.h"

#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <algorithm>
#include <vector>

namespace quillet::updater {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> groups_of(std::string_view version) {
    std::vector<std::string_view> groups;
    std::size_t start = 0;
    while (true) {
        const auto dot = version.find('.', start);
        groups.push_back(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return groups;
        start = dot + 1;
    }
}

// Compares two digit groups as numbers, whatever their length.
int compare_groups(std::string_view a, std::string_view b) {
    // Leading zeros go first so that length alone can rank two groups: "007" becomes "7", while
    // "0" and "000" both become empty and so equal.
    const auto significant = [](std::string_view g) {
        const auto first = g.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : g.substr(first);
    };
    a = significant(a);
    b = significant(b);
    // Without leading zeros the longer group is the larger number, so "10" beats "9" with no
    // conversion that could overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

bool is_version(std::string_view text) {
    if (text.empty() || text.size() > kMaxVersionLength) return false;
    // True right after a digit, which refuses a dot at the start, after another dot or at the end:
    // ".3", "3..1" and "3." fail.
    bool after_digit = false;
    for (const char c : text) {
        if (is_digit(c)) {
            after_digit = true;
        } else if (c == '.' && after_digit) {
            after_digit = false;
        } else {
            return false;
        }
    }
    return after_digit;
}

int compare_versions(std::string_view a, std::string_view b) {
    const auto ga = groups_of(a);
    const auto gb = groups_of(b);
    for (std::size_t i = 0; i < std::max(ga.size(), gb.size()); ++i) {
        // The shorter version is filled up with "0", so "3.9" equals "3.9.0" but is older than
        // "3.9.1".
        const int order = compare_groups(i < ga.size() ? ga[i] : "0", i < gb.size() ? gb[i] : "0");
        if (order != 0) return order;
    }
    return 0;
}

bool is_newer(std::string_view offered, std::string_view running) {
    return is_version(offered) && is_version(running) && compare_versions(offered, running) > 0;
}

std::optional<update_offer> read_version_file(int status, std::string_view body) {
    if (status < 200 || status > 299 || !utf8::valid(body)) return std::nullopt;
    const auto slash = body.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view version = text::trim_blanks(body.substr(0, slash));
    if (!is_version(version)) return std::nullopt;
    return update_offer{std::string(version), std::string(body.substr(slash + 1))};
}

}  // namespace quillet::updater
