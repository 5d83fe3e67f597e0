/*
 * Turns feed records into small glances and a list of glances into one line of text. The glances
 * are copies, so the text is built without touching a record. Updating feeds come first, then the
 * loading count, then the feeds in trouble.
 */
#include "core/view/status_line.h"

namespace quillet::view {

namespace {
// The feeds being updated named one by one; the rest are counted, so the line stays
// short enough to hear (and cheap to show) with a thousand checks waiting.
constexpr std::size_t kNamedUpdates = 5;

// Due, or being checked.
bool queued(const feed_glance& f, double now) { return f.next_check_due <= now || f.check_running; }

std::string named_then_counted(const std::vector<std::string>& named, std::size_t count) {
    std::string out;
    for (const auto& n : named) out += (out.empty() ? "" : ", ") + n;
    if (count > named.size()) out += ", and " + std::to_string(count - named.size()) + " more";
    return out;
}
}  // namespace

feed_glance glance(const feed_record& r) {
    // An absent category never equals "error", and the status is read only after the parse and the
    // status are known to exist. A 404 counts as trouble, a 304 does not.
    return {r.key, r.display_name, r.next_check_due, r.check_running,
            r.category == "error" || (r.feed && r.feed->status && *r.feed->status > 399)};
}

std::string list_as_sentence(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) out += (i ? ", " : "") + names[i];
    return out + ".";
}

std::string status_text(const std::vector<feed_glance>& feeds, double now, std::size_t loading_count,
                        const std::function<std::string()>& next_check_clock) {
    std::vector<std::string> updating, troubled;
    std::size_t updating_count = 0;
    for (const auto& f : feeds) {
        // The counter rises for each queued feed, but only the first five are named: eight queued
        // feeds give five names and "and 3 more". It must stay after the queued test, or idle
        // feeds would be counted.
        if (queued(f, now) && updating_count++ < kNamedUpdates) updating.push_back(f.display_name);
        if (f.needs_attention) troubled.push_back(f.display_name);
    }
    std::string text;
    if (updating_count == 0) text = "Next feed update at " + next_check_clock();
    else if (updating_count == 1) text = "Updating 1 feed: " + updating.front() + ".";
    else text = "Updating " + std::to_string(updating_count) + " feeds, " + named_then_counted(updating, updating_count) + ".";
    if (loading_count > 0) text += ". Loading " + std::to_string(loading_count) + " feeds for fast access.";
    if (troubled.size() == 1) text += ". One feed needs attention: " + troubled.front();
    else if (troubled.size() > 1)
        text += ". " + std::to_string(troubled.size()) + " feeds need attention: " + list_as_sentence(troubled);
    return text;
}

}  // namespace quillet::view
