/*
 * Keeps each feed in a folder of its own under the save path: its record in url.dat, its parsed
 * feed in feed.dat, the table of download names in info.table, and a downloads folder. savefeed
 * copies the record out of g.feeds, turns it into JSON and replaces the file whole;
 * load_feed_folder goes the other way and also accepts an older list form. The folder is worked
 * out from the title or address at each use, so changing the naming rules cuts feeds off from
 * folders already on disk. g.mu guards the shared tables and is released here before a folder's
 * save lock is taken.
 */
#include "core/wxf.h"

#include "core/net/psl.h"
#include "core/text/base64.h"
#include "core/text/utf8.h"
#include "platform/protect.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <locale.h>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <wctype.h>

namespace fs = std::filesystem;

namespace quillet::wxf {

// ---- files

void write_whole_file(const fs::path& path, const std::string& content) {
    // The temporary sits beside the target, so the rename below stays within one file system and
    // swaps the file in one step: a reader sees the old content or the new. Process id and thread
    // hash give each writer its own temporary.
    fs::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw error("Could not write " + path.string() + ".");
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // A short write leaves done below the size and counts as a failure. fsync comes before the
    // rename, so the name never moves onto data a crash could still lose. On failure the temporary
    // goes and the old file stays.
    const bool ok = done == content.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw error("Could not write " + path.string() + ".");
    }
}

std::string read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw error("Could not read " + path.string() + ".");
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets failbit on ss, not on in, so testing bad() lets it come back as an empty
    // string instead of an error.
    if (in.bad()) throw error("Could not read " + path.string() + ".");
    return ss.str();
}

// ---- names

namespace {
// Made once and kept for the whole run, so the result does not depend on the process locale. With
// the "C" fallback only ASCII letters and digits count as alphanumeric, and safe_char turns other
// letters into "_".
locale_t utf8_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return l ? l : newlocale(LC_CTYPE_MASK, "C", nullptr);
    }();
    return loc;
}

// Longest file name we make, in bytes, below the file system's 255.
constexpr std::size_t kMaxName = 200;

// With "example" and "co.uk" from split_domain, "." gives "example.co.uk" and "" gives
// "exampleco.uk". folder_name uses the second form for feeds without a title, so the two are not
// interchangeable.
std::string domain_name(const std::string& address, const char* between) {
    auto parts = net::split_domain(address);
    if (parts.public_suffix.empty()) return parts.registered_domain;
    return parts.registered_domain + between + parts.public_suffix;
}
}  // namespace

std::string domain_label(const std::string& address) { return domain_name(address, ".") + ", "; }

// "/" becomes "_", so a title cannot add a level to the path. "~" must stay out of the kept set
// too: platform/files.cpp marks unfinished folders with it.
char32_t safe_char(char32_t c) {
    static const std::u32string kept = U" ',().-";
    if (iswalnum_l(static_cast<wint_t>(c), utf8_locale()) || kept.find(c) != std::u32string::npos) return c;
    return U'_';
}

std::string toname(const std::string& tname) {
    std::string out;
    if (tname.rfind("http", 0) == 0) {
        out = domain_label(tname);
    } else {
        for (char32_t c : utf8::decode(tname)) utf8::append(out, safe_char(c));
        while (!out.empty() && out.back() == '_') out.pop_back();
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out = utf8::cut(out, kMaxName);
    // "", "." and ".." (and names of dots and blanks only) would name the save path or its parent.
    if (out.find_first_not_of(". ") == std::string::npos) return "untitled";
    return out;
}

std::string folder_name(const feed_record& r) {
    if (r.title) return toname(*r.title);
    return toname(domain_name(r.key, ""));
}

fs::path feed_folder(const feed_record& r) { return fs::path(g.setting(&settings::savepath)) / folder_name(r); }

// ---- passwords

std::string denc(const std::string& password) { return platform::protect(password); }

// The reverse of denc. A value not in protected form is taken as the older one, base64 around
// compressed data. Failures are rethrown with one common message, so callers need not know which
// form was stored.
std::string enc(const std::string& stored) {
    try {
        if (platform::is_protected(stored)) return platform::unprotect(stored);
        auto compressed = text::decode_base64_exact(stored);
        if (!compressed) throw error("neither the protected nor the older form");
        return platform::inflate_legacy(*compressed);
    } catch (const std::exception& e) {
        throw error(std::string("The stored password could not be read: ") + e.what());
    }
}

// ---- records

ordered_json record_to_json(const feed_record& r) {
    ordered_json j = ordered_json::object();
    // Absent text is stored as 0, which text_or_absent reads back as absent; an empty string stays
    // an empty string.
    auto text_or_zero = [](const std::optional<std::string>& v) { return v ? ordered_json(*v) : ordered_json(0); };
    j["0"] = r.key;
    j["checklimit"] = r.checklimit;
    j["last_check"] = r.last_check;
    j["unseen"] = r.unseen;
    j["type"] = text_or_zero(r.type);
    j["last_ep"] = text_or_zero(r.last_ep);
    j["title"] = text_or_zero(r.title);
    j["show_as"] = r.show_as;
    j["status"] = r.status;
    j["login"] = r.login ? ordered_json::array({r.login->user, r.login->stored_password}) : ordered_json(0);
    j["last_update"] = r.last_update;
    j["last_update_msg"] = r.last_update_msg;
    if (r.noupdate) j["noupdate"] = true;
    // Unknown keys go last and only where no key of ours exists, so a current value is never
    // overwritten by a kept one. A record made from a list has a null `other`, which simply yields
    // nothing.
    for (const auto& [k, v] : r.other.items())
        if (!j.contains(k)) j[k] = v;
    return j;
}

namespace {
std::optional<std::string> text_or_absent(const ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

// Reads the older form by position: 0 address, 1 last_check, 3 checklimit, 4 type, 5 last_ep, 6
// show_as, 7 status. The list carries no title, so the folder's name serves.
feed_record record_from_list(const ordered_json& l, const std::string& folder) {
    if (l.empty() || !l[0].is_string()) throw error("A stored feed list has no address.");
    // Lists may be short: an index past the end gives null, which fails the type tests below and
    // leads to the default.
    auto item = [&](std::size_t i) { return i < l.size() ? l[i] : ordered_json(); };
    feed_record r;
    r.key = l[0].get<std::string>();
    r.checklimit = item(3).is_number() ? item(3).get<long long>() : 7200;
    r.type = text_or_absent(item(4));
    r.last_check = item(1).is_number() ? item(1).get<double>() : 0;
    r.last_ep = text_or_absent(item(5));
    r.title = folder;
    r.show_as = item(6).is_string() ? item(6).get<std::string>() : folder;
    r.status = item(7).is_number_integer() ? item(7).get<int>() : 200;
    return r;
}

// Must match the keys record_to_json writes. A key left out would also be copied into `other`; for
// noupdate, written only when set, that copy would bring the flag back after it was cleared.
const std::array<const char*, 13> kKnownKeys = {"0", "checklimit", "last_check", "unseen", "type", "last_ep", "title",
                                                 "show_as", "status", "login", "last_update", "last_update_msg",
                                                 "noupdate"};
}  // namespace

// Missing keys get defaults, but value() throws when a number, flag or string key holds another
// type, and load_feed_folder then gives up on the whole record.
feed_record record_from_json(const ordered_json& j, const std::string& folder) {
    if (j.is_array()) return record_from_list(j, folder);
    if (!j.is_object() || !j.contains("0") || !j["0"].is_string()) throw error("A stored feed has no address.");
    feed_record r;
    r.key = j["0"].get<std::string>();
    r.checklimit = j.value("checklimit", 7200LL);
    r.last_check = j.value("last_check", 0.0);
    r.unseen = j.value("unseen", false);
    r.type = text_or_absent(j.value("type", ordered_json(0)));
    r.last_ep = text_or_absent(j.value("last_ep", ordered_json(0)));
    r.title = text_or_absent(j.value("title", ordered_json(0)));
    r.show_as = j.value("show_as", std::string());
    r.status = j.value("status", 200);
    if (auto l = j.find("login"); l != j.end() && l->is_array() && l->size() == 2 && (*l)[0].is_string() &&
                                  (*l)[1].is_string())
        r.login = login_info{(*l)[0].get<std::string>(), (*l)[1].get<std::string>()};
    r.last_update = j.value("last_update", std::string());
    r.last_update_msg = j.value("last_update_msg", std::string());
    // Presence alone sets the flag, whatever the value, which is why record_to_json leaves the key
    // out when it is false.
    r.noupdate = j.contains("noupdate");
    r.other = ordered_json::object();
    for (const auto& [k, v] : j.items())
        if (std::find(kKnownKeys.begin(), kKnownKeys.end(), k) == kKnownKeys.end()) r.other[k] = v;
    return r;
}

// A missing file, broken JSON and a record without an address all give nullopt, so the caller
// cannot tell them apart.
std::optional<feed_record> load_feed_folder(const fs::path& folder) {
    try {
        auto j = ordered_json::parse(read_whole_file(folder / "url.dat"));
        return record_from_json(j, folder.filename().string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- saving

namespace {
// Saves of one folder are serialised; different folders save in parallel.
std::mutex& save_lock(const fs::path& folder) {
    // Two folders can hash to the same one of the 16 mutexes. They are not recursive, so a thread
    // holding one save lock must not take another.
    static std::array<std::mutex, 16> locks;
    return locks[std::hash<std::string>{}(folder.string()) % locks.size()];
}
}  // namespace

void savefeed(const std::string& key, parsed_feed* feed, const std::optional<std::string>& backup) {
    auto record = g.feeds.get(key);
    if (!record) throw error("There is no feed " + key + ".");
    // Moves a login from the older form to the protected one before anything is written. If enc
    // throws, the save ends here with the files untouched.
    if (record->login && !platform::is_protected(record->login->stored_password)) {
        std::string protectedpw = denc(enc(record->login->stored_password));
        // The record above is a copy, so both it and the table entry need the new form. The login
        // is tested again because the table was unlocked in between.
        g.feeds.update(key, [&](feed_record& r) {
            if (r.login) r.login->stored_password = protectedpw;
        });
        record->login->stored_password = protectedpw;
    }
    const fs::path folder = fs::path(g.setting(&settings::savepath)) / (backup ? toname(*backup) : folder_name(*record));
    std::error_code ec;
    // The error is not looked at: if the folder could not be made, the write below fails and
    // throws.
    fs::create_directories(folder / "downloads", ec);
    std::lock_guard lock(save_lock(folder));
    // dump runs before the file is opened, so JSON that cannot be serialised leaves the old
    // url.dat in place.
    write_whole_file(folder / "url.dat", record_to_json(*record).dump(1));
    if (feed) {
        feed->bozo_exception.clear();
        write_whole_file(folder / "feed.dat", to_json(*feed).dump());
    }
}

std::optional<std::string> feedname(const std::string& name) {
    if (name.find("ERROR: Unavailable:") != std::string::npos) {
        auto end = name.find_last_not_of(' ');
        auto start = name.find_last_of(' ', end);
        return name.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    std::optional<std::string> found;
    g.feeds.for_each([&](const feed_record& r) {
        // for_each cannot stop early; testing found keeps the first match in table order when
        // names repeat.
        if (!found && (r.show_as == name || (r.title && *r.title == name))) found = r.key;
    });
    return found;
}

// ---- information table

std::string stripquestion(const std::string& i) { return i.substr(0, i.find('?')); }

std::string random() {
    // One generator per thread, so callers need no lock.
    static thread_local std::mt19937 rng(std::random_device{}());
    static const char* lower = "abcdefghijklmnopqrstuvwxyz";
    static const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWYXZ";
    std::uniform_int_distribution<int> kind(1, 3), letter(0, 25), digit(0, 9);
    std::string out;
    for (int i = 0; i < 15; ++i) {
        switch (kind(rng)) {
            case 1: out += lower[letter(rng)]; break;
            case 2: out += upper[letter(rng)]; break;
            default: out += static_cast<char>('0' + digit(rng)); break;
        }
    }
    return out;
}

namespace {
bool has_known_extension(const std::string& name) {
    if (name.find('.') == std::string::npos) return false;
    for (const char* ext : {"wav", "mp3", "ogg", "mp4", "m4a", "flac"}) {
        std::string e(ext);
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

// Equal titles must not share one file: " (2)", " (3)"... go before the extension.
std::string numbered(const std::string& name, int n) {
    const std::string cut = stripquestion(name);
    const std::string rest = name.substr(cut.size());
    const auto dot = cut.rfind('.');
    const std::string stem = dot == std::string::npos ? cut : cut.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : cut.substr(dot);
    return stem + " (" + std::to_string(n) + ")" + ext + rest;
}

// Call with g.mu held, as it walks the table. Names are compared without their query, since that
// is the form used on disk.
bool name_taken(const std::string& name, const std::optional<fs::path>& downloads) {
    const std::string cut = stripquestion(name);
    for (const auto& [addr, v] : g.infotable.items())
        if (addr != "lpq" && v.is_string() && stripquestion(v.get<std::string>()) == cut) return true;
    std::error_code ec;
    return downloads && fs::exists(*downloads / cut, ec);
}
}  // namespace

// Gives an address one lasting file name: a known address returns its stored name, a new one gets
// a name and is entered. Checking and entering happen under one lock, so two workers cannot pick
// the same name.
std::string retrieve_info(const std::string& url, const std::string& key, const std::optional<std::string>& title) {
    std::string name;
    {
        std::lock_guard lock(g.mu);
        if (auto it = g.infotable.find(url); it != g.infotable.end() && it->is_string())
            return stripquestion(it->get<std::string>());
        const auto slash = url.find_last_of('/');
        std::string base = title ? *title : random() + " " + url.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!has_known_extension(base)) base += ".mp3";
        std::optional<fs::path> downloads;
        if (auto r = g.feeds.get(key)) downloads = feed_folder(*r) / "downloads";
        name = base;
        // Numbers are put on base each time, giving "a (2)", then "a (3)", not "a (2) (3)".
        for (int n = 2; name_taken(name, downloads); ++n) name = numbered(base, n);
        g.infotable[url] = name;
    }
    // Called after the lock's scope ends, so other threads do not wait for g.mu during the disk
    // write.
    dump_infotable(key);
    return stripquestion(name);
}

void dump_infotable(const std::string& key) {
    auto r = g.feeds.get(key);
    if (!r) return;
    const fs::path folder = feed_folder(*r);
    std::error_code ec;
    // A feed whose folder does not exist yet is skipped; savefeed is what creates it.
    if (!fs::is_directory(folder, ec)) return;
    std::string content;
    {
        std::lock_guard lock(g.mu);
        content = g.infotable.dump();
    }
    std::lock_guard lock(save_lock(folder));
    write_whole_file(folder / "info.table", content);
}

}  // namespace quillet::wxf
