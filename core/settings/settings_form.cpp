/*
 * Translates between the stored settings and a form made of flags, typed secrets and row numbers
 * in fixed lists of choices. read_form fills the form and notes values that have no row; after the
 * user's changes form_problem checks the typed text, protect_typed_secrets protects it, and
 * apply_form sets the fields. Protecting is a step of its own so that apply_form does nothing but
 * set fields, as settings_store::update asks of work done under its lock. The remaining functions
 * name the stored items that cannot be used and word a notice about them.
 */
#include "core/settings/settings_form.h"

#include "core/settings/check_intervals.h"
#include "core/settings/settings_file.h"
#include "core/text/ascii.h"
#include "platform/protect.h"

#include <algorithm>
#include <array>

namespace fs = std::filesystem;

namespace quillet {

// These texts are themselves the stored values, so rewording one leaves existing files without a
// matching row, and read_form then falls back to the default. A text's place is its row number in
// the form.
const std::vector<std::string>& notification_choices() {
    static const std::vector<std::string> choices = {"Never.", "On Favorite feeds only.", "Every feed."};
    return choices;
}

// The file may hold limits between these, such as 25, as its reader checks only the range.
const std::vector<long long>& recent_limit_choices() {
    static const std::vector<long long> choices = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    return choices;
}

namespace {
// Gives the first match, counted from 0. value_of picks the part of a row to compare, so lists of
// plain values and of check_interval_choice share one search.
template <class T, class Key>
std::optional<int> row_of(const std::vector<T>& rows, const Key& key, auto&& value_of) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (value_of(rows[i]) == key) return static_cast<int>(i);
    return std::nullopt;
}

const auto same = [](const auto& v) { return v; };
const auto seconds_of = [](const check_interval_choice& c) { return c.seconds; };

// The row of a stored value; the row of the default when it has none, noted by name.
template <class T, class Key>
int row_or_default(const std::vector<T>& rows, const Key& stored, const Key& fallback, auto&& value_of,
                   const char* name, std::vector<std::string>& defaulted) {
    // A stored recent limit of 25 has no row: its name is noted, and the row of the default 20,
    // which is 1, is given.
    if (const auto row = row_of(rows, stored, value_of)) return *row;
    defaulted.emplace_back(name);
    // Row 0 is the last resort, should the default itself be missing from the list.
    return row_of(rows, fallback, value_of).value_or(0);
}

// Used both by read_form and in kStoredNames, so a setting goes by the same name whichever of them
// reports it.
constexpr const char* kIntervalName = "the check interval";
constexpr const char* kNotificationsName = "the notification setting";
constexpr const char* kRecentName = "the number of recent items";

// The stored settings in their order, by the names the screen uses.
constexpr std::array<const char*, 20> kStoredNames = {"the feed updated sound",
                                                      "the feed checked sound",
                                                      kIntervalName,
                                                      "the save path",
                                                      "the podcast index API key",
                                                      "the podcast index API secret",
                                                      "the introduction sound",
                                                      "the exit sound",
                                                      "the player volume",
                                                      "the load complete sound",
                                                      kRecentName,
                                                      "the recent items",
                                                      kNotificationsName,
                                                      "autoplay",
                                                      "start maximized",
                                                      "global keystrokes",
                                                      "the global hot keys",
                                                      "the boosted volume",
                                                      "the stream positions",
                                                      "the compressed view"};

// Letters, digits and signs of ASCII, and at least one of them.
bool is_plain_token(std::string_view s) {
    // Bytes beyond ASCII are refused whether char is signed or not: as negative numbers they fail
    // the first comparison, as large ones the second.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// Blank input gives no value, which apply_form takes as leaving the stored one alone. Blanks
// around a pasted key are dropped before protecting.
std::optional<std::string> protect_typed(const std::string& typed) {
    const std::string_view value = text::trim_blanks(typed);
    if (value.empty()) return std::nullopt;
    return platform::protect(value);
}
}  // namespace

// Only reads: a default shown in place of an unusable value is stored no sooner than apply_form
// runs. The stored key and token are not copied into the form, so its text fields hold only what
// is typed.
form_reading read_form(const user_settings& s) {
    const user_settings defaults;
    form_reading out;
    settings_form& f = out.form;
    f.global_hotkeys = s.global_hotkeys_enabled;
    f.autoplay = s.autoplay;
    f.compact_item_view = s.compact_item_view;
    f.start_maximised = s.start_maximised;
    // Any file name but "none" shows as on.
    f.feed_updated_sound = s.feed_updated_sound != "none";
    f.feed_checked_sound = s.feed_checked_sound != "none";
    f.intro_sound = s.play_intro_sound;
    f.close_sound = s.play_close_sound;
    f.load_complete_sound = s.play_load_complete_sound;
    f.notification_row = row_or_default(notification_choices(), s.notifications, defaults.notifications, same,
                                        kNotificationsName, out.defaulted);
    f.interval_row = row_or_default(check_interval_choices(), s.check_interval, defaults.check_interval,
                                    seconds_of, kIntervalName, out.defaulted);
    f.recent_row =
        row_or_default(recent_limit_choices(), s.recent_limit, defaults.recent_limit, same, kRecentName, out.defaulted);
    return out;
}

// An empty or blank field passes, as it means no change. Only the first problem is told, the key
// before the secret. It has to run before protect_typed_secrets, which does not look at the
// characters itself.
std::optional<std::string> form_problem(const settings_form& f) {
    const auto typed_wrong = [](const std::string& typed) {
        const std::string_view value = text::trim_blanks(typed);
        return !value.empty() && !is_plain_token(value);
    };
    if (typed_wrong(f.directory_key))
        return "The podcast index API key can hold only letters, digits and signs, without blanks.";
    if (typed_wrong(f.directory_secret))
        return "The podcast index API secret can hold only letters, digits and signs, without blanks.";
    return std::nullopt;
}

namespace {
// A row outside the list, such as -1, gives the fallback. The sign is tested before the cast, so a
// negative row is never taken for an index.
template <class T>
T at_row(const std::vector<T>& rows, int row, const T& fallback) {
    return row >= 0 && static_cast<std::size_t>(row) < rows.size() ? rows[static_cast<std::size_t>(row)] : fallback;
}
}  // namespace

// Call this before taking the settings lock and hand the result to apply_form.
protected_secrets protect_typed_secrets(const settings_form& f) {
    return {protect_typed(f.directory_key), protect_typed(f.directory_secret)};
}

// Settings that have no place in the form, such as the save path, the volumes and the hot key
// list, stay as they are.
void apply_form(const settings_form& f, const protected_secrets& secrets, user_settings& s) {
    // The form knows just on and off, so on stands for this one file name.
    s.feed_updated_sound = f.feed_updated_sound ? "ding.ogg" : "none";
    s.feed_checked_sound = f.feed_checked_sound ? "checked.ogg" : "none";
    s.autoplay = f.autoplay;
    s.start_maximised = f.start_maximised;
    s.compact_item_view = f.compact_item_view;
    s.global_hotkeys_enabled = f.global_hotkeys;
    s.play_load_complete_sound = f.load_complete_sound;
    s.play_intro_sound = f.intro_sound;
    s.play_close_sound = f.close_sound;
    // The fallback is a row made up from the present interval, of which only the seconds are used,
    // so a row out of range changes nothing.
    s.check_interval = at_row(check_interval_choices(), f.interval_row, {s.check_interval, ""}).seconds;
    s.notifications = at_row(notification_choices(), f.notification_row, s.notifications);
    // A stored limit of 25 was shown as 20, so an untouched form stores 20 here.
    s.recent_limit = at_row(recent_limit_choices(), f.recent_row, s.recent_limit);
    // No value means nothing was typed, and the stored key stays.
    if (secrets.key) s.posting_key = secrets.key;
    if (secrets.secret) s.posting_token = secrets.secret;
}

std::vector<std::string> unreadable_settings(const fs::path& settings_file) {
    std::error_code ec;
    if (!fs::exists(settings_file, ec)) return {};
    std::vector<std::size_t> unusable;
    try {
        // Reads into a throwaway probe through the same readers as load_settings, so it finds the
        // same items unusable without touching the settings in use.
        user_settings probe;
        unusable = settings_from_json(read_settings_json(settings_file, probe.recent_limit), probe);
    } catch (const std::exception&) {
        // A file that cannot be read or decoded at all gives no positions, so one phrase stands
        // for them all.
        return {"every setting"};
    }
    std::vector<std::string> names;
    // Positions become names through kStoredNames; the bound matters if a reader is ever added
    // without a name.
    for (const std::size_t i : unusable)
        if (i < kStoredNames.size()) names.push_back(kStoredNames[i]);
    return names;
}

std::string list_of_names(const std::vector<std::string>& names) {
    std::string list;
    // The separator goes before each name but the first, so two names give "a, b" and none gives
    // an empty text.
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    return list;
}

std::string defaults_notice(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    return "Some of your stored settings could not be used, so the screen shows the defaults for " +
           list_of_names(names) + ".";
}

}  // namespace quillet
