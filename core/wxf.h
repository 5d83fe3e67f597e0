// The feed engine and its stores: settings file, feed folders, information
// tables, feed checks and the small text helpers the whole program uses.
#pragma once

#include "core/wxg.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quillet::wxf {

// A failure the caller is told about (an unreadable file, a write that failed, ...).
struct error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- text helpers

// UTF-8 bytes as a value of their own kind: never equal to a text.
struct byte_string {
    std::string data;
    bool operator==(const byte_string&) const = default;
};
using part = std::variant<std::string, byte_string, long long>;

// Joins parts into one byte string. Drops the first empty text and the first empty
// byte part from `parts` itself, and leaves out a leading lone backslash.
byte_string make(std::vector<part>& parts);
std::string join(const std::vector<std::string>& texts);
// A copy of `record` without `keys`, in the record's order.
ordered_json pmt(const ordered_json& record, const std::vector<std::string>& keys);
// Seconds as words: "59 seconds", "1 minutes 0 seconds", "1 hours 1 minutes and 1 seconds".
std::string ttr(double seconds);
std::string ttr(const std::string& digits);

// ---- files

// Writes the whole content through a temporary file in the same folder and a rename,
// so a crash never leaves a torn file.
void write_whole_file(const std::filesystem::path& path, const std::string& content);
std::string read_whole_file(const std::filesystem::path& path);

// ---- settings store

std::string load_settings();
void savesettings_real(const std::filesystem::path& path = {}, const std::filesystem::path& old = {});
void cat();
ordered_json settings_to_json(settings& s);
// Assigns stored items in order; returns how many were taken.
std::size_t settings_from_json(const ordered_json& list, settings& s);

// Seconds since the epoch, with fraction: the clock of due times.
double now();

// ---- feed store

// "bbci.co.uk, ": the registered domain and public suffix of an address, as names show it.
std::string domain_label(const std::string& address);
char32_t safe_char(char32_t c);
std::string toname(const std::string& tname);
// The folder name of a record: toname of its title, else of its address's domain and suffix.
std::string folder_name(const feed_record& r);
std::filesystem::path feed_folder(const feed_record& r);
// Writes "url.dat" and, given a parse, "feed.dat" (whose malformed-document reason is emptied first).
void savefeed(const std::string& key, parsed_feed* feed = nullptr, const std::optional<std::string>& backup = {});
std::optional<std::string> feedname(const std::string& name);
std::string retrieve_info(const std::string& url, const std::string& key, const std::optional<std::string>& title = {});
void dump_infotable(const std::string& key);
std::string random();
std::string stripquestion(const std::string& i);
std::string denc(const std::string& password);
std::string enc(const std::string& stored);

ordered_json record_to_json(const feed_record& r);
// A stored record, or the older list form converted (folder_name fills title and show_as).
feed_record record_from_json(const ordered_json& j, const std::string& folder_name);
// Reads one folder's "url.dat"; nothing when it is missing or unusable.
std::optional<feed_record> load_feed_folder(const std::filesystem::path& folder);

// ---- feed check engine

void update_feed(const std::string& key);
void loadfeed(const std::string& key);
std::string trackdown_type(const parsed_feed& f);
parsed_feed& titles(parsed_feed& f);
void show_note(const std::string& name, const std::string& link);
double next_feed_in();
std::string date_text(std::time_t when);
// Fetches and parses the document at `url` with our user agent, following redirects.
parsed_feed fetch_feed(const std::string& url, const std::string& user = {}, const std::string& password = {});

}  // namespace quillet::wxf
