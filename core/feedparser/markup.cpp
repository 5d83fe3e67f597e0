/*
 * Resolves feed links against a base address, rewrites the links inside HTML markup, and converts
 * between characters and their escaped forms. join_uri is the core: it cleans and splits both
 * addresses, merges their paths segment by segment and hands the parts to unsplit.
 * resolve_links_in_html scans markup once, sends link values through decode_html_entities,
 * join_uri_safely and xml_escape, and copies everything else as it stands. already_absolute is a
 * shortcut around that work, so it may accept only addresses that the full join would return
 * unchanged. Nothing is kept between calls; the shared data are constant tables.
 */
#include "markup.h"

#include "core/feedparser/feedparser.h"

#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quillet::feedparser::detail {

namespace {

// These tests compare plain ASCII ranges, so they do not depend on the locale and accept negative
// char values, which the <cctype> functions do not.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

template <size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Schemes whose references join_uri merges with a base of the same scheme; with any other scheme
// the reference is returned on its own.
constexpr std::array<std::string_view, 19> relative_schemes = {
    "",     "ftp",  "http",     "gopher", "nntp",  "imap", "wais", "file", "https", "shttp",
    "mms",  "prospero", "rtsp", "rtspu",  "sftp",  "svn",  "svn+ssh", "ws", "wss"};
// Schemes written with "//" and a host. join_uri lets a reference inherit the base's host for
// these, and unsplit writes the "//" for them even when there is no host.
constexpr std::array<std::string_view, 25> netloc_schemes = {
    "",      "ftp",   "http",  "gopher", "nntp",  "telnet", "imap", "wais",    "file",
    "mms",   "https", "shttp", "snews",  "prospero", "rtsp", "rtspu", "rsync", "svn",
    "svn+ssh", "sftp", "nfs",  "git",    "git+ssh", "ws",    "wss"};
// Schemes a reader may follow; everything else (javascript:, data:, vbscript:, ...) is dropped.
constexpr std::array<std::string_view, 43> safe_schemes = {
    "file",  "ftp",  "gopher", "h323", "hdl",  "http",   "https", "imap",     "magnet", "mailto", "mms",
    "news",  "nntp", "prospero", "rsync", "rtsp", "rtspu", "sftp", "shttp",  "sip",    "sips",   "snews",
    "svn",   "svn+ssh", "telnet", "wais", "aim",  "callto", "cvs",  "facetime", "feed", "git",   "gtalk",
    "irc",   "ircs", "irc6",   "itms", "msnim", "skype", "ssh",   "smb",      "ymsg", "mvn"};

struct uri_parts {
    std::string scheme;
    // No value means the text had no "//" part; an empty string means the "//" was there with
    // nothing after it. unsplit writes "//" whenever a value is present.
    std::optional<std::string> netloc;
    std::string path;
    std::string query;
    std::string fragment;
};

// Trims spaces and control characters at both ends, and removes tabs and line breaks anywhere, so
// a link wrapped over two lines is joined again. Spaces inside the address stay.
std::string clean_uri(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

// Gives the scheme in lower case without its colon, or "" when there is none. A character that no
// scheme may hold ends the test, so the colon in "a/b:c" does not make "a/b" a scheme.
std::string scheme_of(std::string_view s) {
    auto colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(s[0])) return {};
    for (size_t i = 0; i < colon; ++i)
        if (!(is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) return {};
    return text::to_lower_ascii(s.substr(0, colon));
}

uri_parts split_uri(std::string_view s, std::string_view default_scheme) {
    uri_parts p;
    p.scheme = scheme_of(s);
    // The length of the lower-cased scheme equals that in the text, so adding 1 for the colon
    // removes exactly the prefix.
    if (!p.scheme.empty()) s.remove_prefix(p.scheme.size() + 1);
    else p.scheme = default_scheme;
    if (s.substr(0, 2) == "//") {
        auto end = s.find_first_of("/?#", 2);
        p.netloc = std::string(s.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
        s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    }
    // The fragment has to be cut off before the query is looked for, because a "?" after "#"
    // belongs to the fragment: "/a#b?c" gives path "/a" and fragment "b?c".
    if (auto hash = s.find('#'); hash != std::string_view::npos) {
        p.fragment = s.substr(hash + 1);
        s = s.substr(0, hash);
    }
    if (auto q = s.find('?'); q != std::string_view::npos) {
        p.query = s.substr(q + 1);
        s = s.substr(0, q);
    }
    p.path = s;
    return p;
}

std::string unsplit(const uri_parts& p) {
    std::string url = p.path;
    if (p.netloc || one_of(p.scheme, netloc_schemes)) {
        if (p.netloc || url.substr(0, 2) != "//") {
            // Keeps host and path apart when the path has lost its leading slash, as happens in
            // join_uri when ".." climbs above the root.
            if (!url.empty() && url[0] != '/') url = "/" + url;
            url = "//" + p.netloc.value_or("") + url;
        }
    }
    if (!p.scheme.empty()) url = p.scheme + ":" + url;
    if (!p.query.empty()) url += "?" + p.query;
    if (!p.fragment.empty()) url += "#" + p.fragment;
    return url;
}

// Cuts at every slash and keeps empty pieces: "/a/b" gives "", "a", "b", and "" gives one empty
// piece. The result therefore has at least one element, which join_uri needs for front() and
// back().
std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        auto slash = path.find('/', start);
        parts.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// "http:////x" -> "http://x": extra slashes after the scheme are a common typo.
std::string drop_extra_slashes(std::string s) {
    std::string scheme = scheme_of(s);
    if (scheme.empty()) return s;
    size_t at = scheme.size() + 1;
    if (s.compare(at, 2, "//") != 0) return s;
    size_t end = at + 2;
    while (end < s.size() && s[end] == '/') ++end;
    s.erase(at + 2, end - at - 2);
    return s;
}

// The name in lower case, in `buffer`; "" when longer than any name holds_link knows.
std::string_view lower_short_name(std::string_view name, std::array<char, 16>& buffer) {
    if (name.size() > buffer.size()) return {};
    std::transform(name.begin(), name.end(), buffer.begin(), [](char c) { return text::to_lower_ascii(c); });
    return {buffer.data(), name.size()};
}

// Compares the text before the first colon, ignoring case. A name too long for the buffer comes
// back as "" and is refused because safe_schemes has no empty entry; declaring that array larger
// than its list would add empty entries and break this.
bool safe_scheme(std::string_view uri) {
    std::string_view s = text::trim_blanks(uri);
    std::array<char, 16> buffer;
    return one_of(lower_short_name(s.substr(0, s.find(':')), buffer), safe_schemes);
}

// Link-bearing attributes of HTML elements.
bool holds_link(std::string_view tag, std::string_view attr) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 29> pairs = {{
        {"a", "href"},        {"applet", "codebase"}, {"area", "href"},     {"audio", "src"},    {"blockquote", "cite"},
        {"body", "background"}, {"del", "cite"},      {"form", "action"},   {"frame", "longdesc"}, {"frame", "src"},
        {"iframe", "longdesc"}, {"iframe", "src"},    {"head", "profile"},  {"img", "longdesc"}, {"img", "src"},
        {"img", "usemap"},    {"input", "src"},       {"input", "usemap"},  {"ins", "cite"},     {"link", "href"},
        {"object", "classid"}, {"object", "codebase"}, {"object", "data"},  {"object", "usemap"}, {"q", "cite"},
        {"script", "src"},    {"source", "src"},      {"video", "poster"},  {"video", "src"},
    }};
    // Both names must already be in lower case, as lower_short_name leaves them; the comparison is
    // exact.
    return std::find(pairs.begin(), pairs.end(), std::pair(tag, attr)) != pairs.end();
}

// An absolute http(s) address that joining would give back unchanged: nothing to trim,
// no extra slashes, no empty query or fragment to drop. Most links in feeds are.
bool already_absolute(std::string_view ref) {
    std::size_t rest;
    if (ref.starts_with("http://")) rest = 7;
    else if (ref.starts_with("https://")) rest = 8;
    else return false;
    // rest is the index just after "//". A missing host or a third slash needs the full join.
    if (rest >= ref.size() || ref[rest] == '/') return false;
    if (std::any_of(ref.begin(), ref.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; })) return false;
    const auto hash = ref.find('#');
    if (hash == ref.size() - 1) return false;
    const auto query = ref.find('?');
    return query == std::string_view::npos || (query < hash && query + 1 != std::min(hash, ref.size()));
}

}  // namespace

std::string join_uri(std::string_view base_in, std::string_view ref_in) {
    if (already_absolute(ref_in)) return std::string(ref_in);
    std::string ref = drop_extra_slashes(clean_uri(ref_in));
    std::string base = clean_uri(base_in);
    if (base.empty()) return ref;
    if (ref.empty()) return base;
    const uri_parts b = split_uri(base, "");
    uri_parts r = split_uri(ref, b.scheme);
    if (r.scheme != b.scheme || !one_of(std::string_view(r.scheme), relative_schemes)) return ref;
    if (one_of(std::string_view(r.scheme), netloc_schemes)) {
        if (r.netloc) return unsplit(r);
        r.netloc = b.netloc;
    }
    // Without a path the reference points into the base document: "?p=2" replaces the base's
    // query, while "#top" keeps it. The base's fragment is not carried over in either case.
    if (r.path.empty()) {
        r.path = b.path;
        if (r.query.empty()) r.query = b.query;
        return unsplit(r);
    }
    std::vector<std::string> segments;
    if (r.path[0] == '/') {
        segments = split_path(r.path);
    } else {
        segments = split_path(b.path);
        // Drops the base's last name but keeps its directory: for "/a/b/c" and "../d" the merged
        // list is "", "a", "b", "..", "d", which resolves to "/a/d".
        if (!segments.back().empty()) segments.pop_back();
        for (auto& s : split_path(r.path)) segments.push_back(std::move(s));
        // Empty inner segments would double the slashes when joined again.
        std::vector<std::string> kept{segments.front()};
        for (size_t i = 1; i + 1 < segments.size(); ++i)
            if (!segments[i].empty()) kept.push_back(segments[i]);
        if (segments.size() > 1) kept.push_back(segments.back());
        segments = std::move(kept);
    }
    std::vector<std::string> resolved;
    for (const auto& seg : segments) {
        if (seg == "..") {
            // Extra ".." steps at the top are ignored. One may also remove the empty first segment
            // that stands for the leading slash; unsplit puts that slash back.
            if (!resolved.empty()) resolved.pop_back();
        } else if (seg != ".") {
            resolved.push_back(seg);
        }
    }
    // A final "." or ".." names a directory, so an empty last segment is added to end the path in
    // a slash: "/a/b/.." becomes "/a/".
    if (segments.back() == "." || segments.back() == "..") resolved.emplace_back();
    std::string path;
    for (size_t i = 0; i < resolved.size(); ++i) path += (i ? "/" : "") + resolved[i];
    r.path = path.empty() ? "/" : path;
    return unsplit(r);
}

void resolve_against(std::string_view base, std::string& ref) {
    // join_uri reads ref through a view but builds its result in a new string, so ref is
    // overwritten only after it has been read.
    if (!already_absolute(ref)) ref = join_uri(base, ref);
}

// The scheme is tested after joining, because a relative reference has none until it takes the
// base's.
std::string join_uri_safely(std::string_view base, std::string_view ref) {
    std::string uri = join_uri(base, ref);
    return safe_scheme(uri) ? uri : std::string();
}

std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c < 0x20 || c > 0x7E) c = '?';
    return out;
}

std::string resolve_links_in_html(std::string given, std::string_view base) {
    if (base.empty()) return given;
    // html, tag positions and copied all refer to given, so given must stay unmodified until the
    // function returns.
    const std::string_view html = given;
    std::string out;
    size_t copied = 0;
    const size_t n = html.size();
    size_t i = 0;
    auto skip_space = [&](size_t& p) {
        while (p < n && is_space(html[p])) ++p;
    };
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (i + 1 < n && html[i + 1] == '!' && html.compare(i, 4, "<!--") == 0) {
            auto end = html.find("-->", i + 4);
            // An unclosed comment ends the scan; the rest of the text is then kept as it is.
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        size_t p = i + 1;
        // Closing tags and a stray "<" carry no attributes, so the search resumes right after the
        // "<".
        if (p >= n || !is_alpha(html[p])) {
            i = p;
            continue;
        }
        size_t name_start = p;
        while (p < n && (is_alpha(html[p]) || is_digit(html[p]) || html[p] == ':' || html[p] == '-' || html[p] == '_')) ++p;
        std::array<char, 16> tag_buffer;
        const std::string_view tag = lower_short_name(html.substr(name_start, p - name_start), tag_buffer);
        while (p < n) {
            skip_space(p);
            // A "<" also ends the tag, and the outer search picks it up next, so an unclosed tag
            // does not swallow the one after it.
            if (p >= n || html[p] == '>' || html[p] == '<') break;
            size_t attr_start = p;
            while (p < n && !is_space(html[p]) && html[p] != '=' && html[p] != '>' && html[p] != '<') ++p;
            // Only a stray "=" leads here; stepping over it keeps the loop moving.
            if (p == attr_start) {
                ++p;
                continue;
            }
            std::array<char, 16> attr_buffer;
            const std::string_view attr = lower_short_name(html.substr(attr_start, p - attr_start), attr_buffer);
            skip_space(p);
            if (p >= n || html[p] != '=') continue;
            ++p;
            skip_space(p);
            size_t value_start, value_end, span_start = p;
            if (p < n && (html[p] == '"' || html[p] == '\'')) {
                value_start = p + 1;
                // With no closing quote, find gives npos and the value runs to the end of the
                // text. Clamping to n first also keeps the value_end + 1 below from wrapping to 0.
                value_end = std::min(html.find(html[p], value_start), n);
                p = std::min(value_end + 1, n);
            } else {
                value_start = p;
                while (p < n && !is_space(html[p]) && html[p] != '>') ++p;
                value_end = p;
            }
            // Tested only after the value has been passed, so that a ">" inside a quoted value
            // such as alt="a>b" is not taken for the end of the tag.
            if (!holds_link(tag, attr)) continue;
            const std::string_view raw = html.substr(value_start, value_end - value_start);
            // A safe absolute address without references resolves to itself.
            if (raw.find('&') == std::string_view::npos && already_absolute(raw)) continue;
            // References are decoded before joining and escaped again on output: "/s?a=1&amp;b=2"
            // is joined as "/s?a=1&b=2" and written with "&amp;" again.
            const std::string value = decode_html_entities(raw);
            const std::string resolved = join_uri_safely(base, text::trim_blanks(value));
            if (resolved == value) continue;
            out.append(html.substr(copied, span_start - copied));
            // span_start includes the opening quote, if any, so the whole old value is replaced
            // and double quotes are added even where it had none. A refused scheme leaves an empty
            // value.
            out += '"' + xml_escape(resolved, true) + '"';
            copied = p;
        }
        i = p;
    }
    if (copied == 0) return given;  // nothing resolved to anything new
    out.append(html.substr(copied));
    return out;
}

std::optional<std::string> html_entity(std::string_view name) {
    if (name.empty() || name.size() > 16) return std::nullopt;
    // The libxml2 lookup needs a terminating NUL, which a view into the middle of a text does not
    // have.
    const std::string z(name);
    const htmlEntityDesc* e = htmlEntityLookup(reinterpret_cast<const xmlChar*>(z.c_str()));
    if (!e) return std::nullopt;
    return utf8_of(e->value);
}

std::string utf8_of(unsigned cp) {
    std::string out;
    utf8::append(out, cp);
    return out;
}

void append_demoronized(std::string& out, std::string_view text) {
    static constexpr std::array<unsigned, 32> cp1252 = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    size_t from = 0;
    // In UTF-8, U+0080 to U+009F are the byte 0xC2 followed by 0x80 to 0x9F. 0xC2 is never a
    // continuation byte, so a plain byte search cannot hit the middle of another character.
    for (size_t at = text.find('\xC2'); at != std::string_view::npos; at = text.find('\xC2', at + 1)) {
        if (at + 1 >= text.size()) break;
        const auto c1 = static_cast<unsigned char>(text[at + 1]);
        if (c1 < 0x80 || c1 > 0x9F) continue;
        out.append(text.substr(from, at - from));
        // The second byte minus 0x80 is the index: 0x80 picks entry 0, U+20AC. An entry equal to
        // its own code point leaves the character unchanged.
        out += utf8_of(cp1252[c1 - 0x80]);
        from = at + 2;
    }
    out.append(text.substr(from));
}

// Single quotes are not escaped, so an attribute value made with quote set has to be written
// between double quotes, as resolve_links_in_html does.
std::string xml_escape(std::string_view text, bool quote) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                out += quote ? "&quot;" : "\"";
                break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace quillet::feedparser::detail

namespace quillet::feedparser {

// Decodes in a single pass and does not look at its own output again: "&amp;lt;" becomes "&lt;",
// not "<".
std::string decode_html_entities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        // Names are short: looking further for the ';' would make a run of '&' quadratic.
        const auto name_length = s.substr(i + 1, 32).find(';');
        if (name_length == std::string_view::npos) {
            out += '&';
            continue;
        }
        const size_t semi = i + 1 + name_length;
        std::string_view name = s.substr(i + 1, name_length);
        std::optional<std::string> text;
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long cp = 0;
            // At most 8 digits keep cp within 32 bits. Longer runs may wrap in the loop below, but
            // ok is already false and the value is not used.
            bool ok = !digits.empty() && digits.size() <= 8;
            for (char c : digits) {
                const bool hex_letter = hex && detail::is_alpha(c) && (c | 0x20) <= 'f';
                int v = detail::is_digit(c) ? c - '0' : hex_letter ? (c | 0x20) - 'a' + 10 : -1;
                if (v < 0) ok = false;
                // For "&#x41;" the digits "41" give 4 * 16 + 1 = 65, the letter "A".
                cp = cp * (hex ? 16 : 10) + static_cast<unsigned>(std::max(v, 0));
            }
            // Zero, surrogates and values above U+10FFFF are not characters that can be encoded,
            // so such a reference stays in the text as written.
            if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
                text = detail::utf8_of(static_cast<unsigned>(cp));
        } else {
            text = detail::html_entity(name);
        }
        // Only the "&" is written and the scan goes on with the next character, so a reference
        // inside the failed name is still found: "&x &lt;" becomes "&x <".
        if (!text) {
            out += '&';
            continue;
        }
        out += *text;
        i = semi;
    }
    return out;
}

}  // namespace quillet::feedparser
