#include "core/store/feed_store.h"

#include "core/net/http.h"
#include "core/net/psl.h"
#include "core/store/passwords.h"
#include "core/store/store_error.h"
#include "core/store/stored_json.h"
#include "core/text/address.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <locale.h>
#include <ostream>
#include <wctype.h>

namespace fs = std::filesystem;

namespace quillet {

// ---- names

namespace {
locale_t utf8_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return l ? l : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return loc;
}

// Longest file name we make, in bytes, below the file system's 255.
constexpr std::size_t kMaxName = 200;

std::string domain_name(const std::string& address, const char* between) {
    const auto parts = net::split_domain(address);
    if (parts.public_suffix.empty()) return parts.registered_domain;
    return parts.registered_domain + between + parts.public_suffix;
}
}  // namespace

std::string domain_label(const std::string& address) { return domain_name(address, ".") + ", "; }

char32_t safe_file_char(char32_t c) {
    static const std::u32string kept = U" ',().-";
    if (iswalnum_l(static_cast<wint_t>(c), utf8_locale()) || kept.find(c) != std::u32string::npos) return c;
    return U'_';
}

std::string safe_file_name(const std::string& title) {
    std::string out;
    if (title.rfind("http", 0) == 0) {
        out = domain_label(title);
    } else {
        for (char32_t c : utf8::decode(title)) utf8::append(out, safe_file_char(c));
        while (!out.empty() && out.back() == '_') out.pop_back();
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out = utf8::cut(out, kMaxName);
    // "", "." and ".." (and names of dots and blanks only) would name the save path or its parent.
    if (out.find_first_not_of(". ") == std::string::npos) return "untitled";
    return out;
}

std::string folder_name(const feed_record& record) {
    if (record.folder_title) return safe_file_name(*record.folder_title);
    if (record.loaded_folder) return *record.loaded_folder;
    return safe_file_name(domain_name(record.key, ""));
}

fs::path feed_folder(const fs::path& save_path, const feed_record& record) { return save_path / folder_name(record); }

fs::path feed_folder(const feed_store& store, const std::string& key) {
    const auto record = store.feeds().get(key);
    if (!record) throw store_error("There is no feed " + key + ".");
    return feed_folder(store.root(), *record);
}

// ---- records

bool take_login_out_of_address(feed_record& record) {
    const auto credentials = net::credentials_in(record.key);
    const std::string clean = text::without_userinfo(record.key);
    if (!credentials && clean == record.key) return false;
    if (credentials && !record.login) record.login = feed_login{credentials->user, protect_password(credentials->password)};
    record.key = clean;
    return true;
}

ordered_json record_to_json(const feed_record& r) {
    ordered_json j = ordered_json::object();
    const auto text_or_zero = [](const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(0); };
    j["0"] = r.key;
    j["checklimit"] = r.check_interval;
    j["last_check"] = r.next_check_due;
    j["unseen"] = r.unseen;
    j["type"] = text_or_zero(r.category);
    j["last_ep"] = text_or_zero(r.newest_entry_title);
    j["title"] = text_or_zero(r.folder_title);
    j["show_as"] = r.display_name;
    j["status"] = r.http_status;
    j["login"] = r.login ? ordered_json::array({r.login->user, r.login->stored_password}) : ordered_json(0);
    j["last_update"] = r.last_check_date;
    j["last_update_msg"] = r.last_check_result;
    if (r.blocked) j["noupdate"] = true;
    if (!r.saved_answer.digest.empty()) j["feed_digest"] = r.saved_answer.digest;
    if (!r.saved_answer.etag.empty()) j["feed_etag"] = r.saved_answer.etag;
    if (!r.saved_answer.last_modified.empty()) j["feed_last_modified"] = r.saved_answer.last_modified;
    for (const auto& [k, v] : r.unknown_fields.items())
        if (!j.contains(k)) j[k] = v;
    return j;
}

namespace {
std::optional<std::string> text_or_absent(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

// A field of another type than stored is read as absent: one damaged field never
// costs the whole feed.
std::string text_field(const ordered_json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_field(const ordered_json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Numbers of hand-edited or damaged records are brought into sane ranges.
long long stored_interval(const ordered_json& v) { return stored_number<long long>(v, 60, 366LL * 86400).value_or(7200); }
double stored_due_time(const ordered_json& v) { return stored_number<double>(v, 0, 1e11).value_or(0); }
int stored_status(const ordered_json& v) { return stored_number<int>(v, 0, 999).value_or(200); }

bool is_blank(std::string_view text) { return text::trim_blanks(text).empty(); }

// Text with something in it besides blanks; anything else names nothing.
std::optional<std::string> text_with_content(const ordered_json& v) {
    if (!v.is_string() || is_blank(v.get_ref<const std::string&>())) return std::nullopt;
    return v.get<std::string>();
}

// A record whose stored title names no folder stays in the one it was loaded from: by
// that folder's name as its title when the name makes the same folder again (the title
// is written back), else by the folder itself.
void file_in_loaded_folder(feed_record& r, const std::string& folder) {
    if (safe_file_name(folder) == folder) r.folder_title = folder;
    else r.loaded_folder = folder;
}

// A feed without a name would be a blank row that a screen reader reads as nothing: a
// stored name that is missing, empty or blank gives way to the feed's title, else its
// folder's name as text (one copied from another system may be no UTF-8), else, for a
// folder of blanks, its host or address, as a new feed with a blank title is named.
std::string shown_name(const ordered_json& stored, const std::optional<std::string>& title, const std::string& folder,
                       const std::string& address) {
    if (auto name = text_with_content(stored)) return *name;
    if (title) return *title;
    std::string name = utf8::read_invalid_as_latin1(folder);
    if (!is_blank(name)) return name;
    std::string host = text::host_of(address);
    return is_blank(host) ? address : host;
}

// [address, next due time, unused, interval, category, newest title, display name, status].
feed_record record_from_list(const ordered_json& l, const std::string& folder) {
    if (l.empty() || !l[0].is_string()) throw store_error("A stored feed list has no address.");
    const auto item = [&](std::size_t i) { return i < l.size() ? l[i] : ordered_json(); };
    feed_record r;
    r.key = l[0].get<std::string>();
    r.check_interval = stored_interval(item(3));
    r.category = text_or_absent(item(4));
    r.next_check_due = stored_due_time(item(1));
    r.newest_entry_title = text_or_absent(item(5));
    file_in_loaded_folder(r, folder);
    r.display_name = shown_name(item(6), r.folder_title, folder, r.key);
    r.http_status = stored_status(item(7));
    return r;
}

const std::array<const char*, 16> kKnownKeys = {"0",           "checklimit",      "last_check", "unseen",
                                                 "type",        "last_ep",         "title",      "show_as",
                                                 "status",      "login",           "last_update", "last_update_msg",
                                                 "noupdate",    "feed_digest",     "feed_etag",  "feed_last_modified"};
}  // namespace

feed_record record_from_json(const ordered_json& j, const std::string& folder) {
    if (j.is_array()) return record_from_list(j, folder);
    if (!j.is_object() || !j.contains("0") || !j["0"].is_string()) throw store_error("A stored feed has no address.");
    feed_record r;
    r.key = j["0"].get<std::string>();
    r.check_interval = stored_interval(j.value("checklimit", ordered_json()));
    r.next_check_due = stored_due_time(j.value("last_check", ordered_json()));
    r.unseen = flag_field(j, "unseen");
    r.category = text_or_absent(j.value("type", ordered_json(0)));
    r.newest_entry_title = text_or_absent(j.value("last_ep", ordered_json(0)));
    r.folder_title = text_with_content(j.value("title", ordered_json(0)));
    if (!r.folder_title) file_in_loaded_folder(r, folder);
    r.display_name = shown_name(j.value("show_as", ordered_json()), r.folder_title, folder, r.key);
    r.http_status = stored_status(j.value("status", ordered_json()));
    if (const auto l = j.find("login"); l != j.end() && l->is_array() && l->size() == 2 && (*l)[0].is_string() &&
                                        (*l)[1].is_string())
        r.login = feed_login{(*l)[0].get<std::string>(), (*l)[1].get<std::string>()};
    r.last_check_date = text_field(j, "last_update");
    r.last_check_result = text_field(j, "last_update_msg");
    r.blocked = j.contains("noupdate");
    r.saved_answer = {text_field(j, "feed_digest"), text_field(j, "feed_etag"), text_field(j, "feed_last_modified")};
    for (const auto& [k, v] : j.items())
        if (std::find(kKnownKeys.begin(), kKnownKeys.end(), k) == kKnownKeys.end()) r.unknown_fields[k] = v;
    return r;
}

std::optional<feed_record> load_feed_folder(const fs::path& folder) {
    try {
        return record_from_json(read_stored_json(folder / "url.dat"), folder.filename().string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<feed_record> load_feed_folders(const fs::path& save_path) {
    // What write_feed_record puts into a folder it makes; a killed make leaves no more.
    platform::remove_abandoned_folders(save_path, {"url.dat"}, {"downloads"});
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(save_path, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    std::vector<feed_record> records;
    for (const auto& folder : folders) {
        platform::remove_abandoned_writes(folder, {"url.dat", "feed.dat", "info.table"});
        if (auto record = load_feed_folder(folder)) records.push_back(std::move(*record));
    }
    return records;
}

void retire_feed_folder(const fs::path& folder) {
    std::lock_guard lock(feed_store::folder_lock(folder));
    std::error_code ec;
    fs::remove(folder / "url.dat", ec);
    fs::remove(folder / "feed.dat", ec);
}

bool remove_feed_folder(const fs::path& save_path, const fs::path& folder, bool keep_subfolders) {
    std::error_code ec;
    const auto status = fs::symlink_status(folder, ec);
    if (!fs::exists(status)) return keep_subfolders;  // nothing to remove
    if (!fs::is_directory(status)) return false;
    const fs::path base = fs::canonical(save_path, ec);
    if (ec) return false;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || real == base || real.parent_path() != base) return false;
    if (!keep_subfolders) {
        fs::remove_all(real, ec);
        return !ec;
    }
    bool complete = true;
    for (fs::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (fs::is_directory(it->symlink_status(entry_ec))) continue;
        if (!fs::remove(it->path(), entry_ec)) complete = false;
    }
    return complete && !ec;
}

// ---- saving

std::mutex& feed_store::folder_lock(const fs::path& folder) {
    // Different folders may share a lock; that only serialises them.
    static std::array<std::mutex, 16> locks;
    return locks[std::hash<std::string>{}(folder.string()) % locks.size()];
}

bool write_feed_record(const fs::path& folder, const feed_record& record) {
    const std::string stored = record_to_json(record).dump(1);
    // A new folder comes into being with its record, or a kill leaves only a temporary
    // that the next start knows for ours; a download makes "downloads" again when it is gone.
    const bool made = platform::make_folder_atomically(folder, [&](const fs::path& temporary) {
        platform::write_file_atomically(temporary / "url.dat", stored);
        std::error_code ec;
        fs::create_directory(temporary / "downloads", ec);
    });
    if (!made) platform::write_file_atomically(folder / "url.dat", stored);
    return made;
}

namespace {
// A password still in the older form is rewritten protected before the record is saved.
void protect_older_password(feed_table& feeds, const std::string& key) {
    const auto record = feeds.get(key);
    if (!record || !record->login || is_protected_password(record->login->stored_password)) return;
    const std::string protected_form = protect_password(read_password(record->login->stored_password));
    feeds.update(key, [&](feed_record& r) {
        if (r.login) r.login->stored_password = protected_form;
    });
}
}  // namespace

void save_feed(feed_store& store, const std::string& key, const parsed_feed* parse,
               const std::optional<std::string>& folder_title) {
    feed_table& feeds = store.feeds();
    protect_older_password(feeds, key);
    auto record = feeds.get(key);
    if (!record) throw store_error("There is no feed " + key + ".");
    const fs::path folder = store.root() / (folder_title ? safe_file_name(*folder_title) : folder_name(*record));
    std::lock_guard lock(feed_store::folder_lock(folder));
    // Read again under the lock, so that of two saves the later one writes the later record.
    record = feeds.get(key);
    if (!record) throw store_error("There is no feed " + key + ".");
    // The record first: a new folder is never without it.
    write_feed_record(folder, *record);
    if (!parse) return;
    // The cached parse is rebuilt by the next check, so it is not worth waiting for the disk.
    platform::write_cache_file(folder / "feed.dat", [&](std::ostream& out) { write_stored_form(out, *parse); });
    // Stored where the record's screens read it: the record keeps only the summary.
    if (!folder_title)
        feeds.update(key, [&](feed_record& r) {
            if (r.feed.whole().get() == parse) r.feed.keep_summary_only();
        });
}

std::optional<std::string> find_feed_by_name(const feed_table& feeds, const std::string& name) {
    if (name.find("ERROR: Unavailable:") != std::string::npos) {
        const auto end = name.find_last_not_of(' ');
        const auto start = name.find_last_of(' ', end);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return name.substr(from, end - from + 1);
    }
    std::optional<std::string> found;
    feeds.for_each([&](const feed_record& r) {
        if (!found && (r.display_name == name || (r.folder_title && *r.folder_title == name))) found = r.key;
    });
    return found;
}

}  // namespace quillet
