#include "decode.h"

#include "markup.h"

#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <optional>

namespace quillet::feedparser::detail {

namespace {

struct sniffed {
    std::string encoding;  // from a BOM or the first bytes of "<?xml"
    size_t bom_length = 0;
};

sniffed sniff(std::string_view d) {
    using namespace std::string_view_literals;
    if (d.starts_with("\x00\x00\xFE\xFF"sv)) return {"utf-32be", 4};
    if (d.starts_with("\xFF\xFE\x00\x00"sv)) return {"utf-32le", 4};
    if (d.starts_with("\xEF\xBB\xBF"sv)) return {"utf-8", 3};
    if (d.starts_with("\xFE\xFF"sv)) return {"utf-16be", 2};
    if (d.starts_with("\xFF\xFE"sv)) return {"utf-16le", 2};
    if (d.starts_with("\x00\x00\x00\x3C"sv)) return {"utf-32be", 0};
    if (d.starts_with("\x3C\x00\x00\x00"sv)) return {"utf-32le", 0};
    // After the UTF-32 starts, which begin the same way. Both code units of "<" and the
    // next character, as XML 1.0 appendix F has them: a stray NUL before a UTF-8 "<?xml"
    // is no UTF-16.
    if (d.size() >= 4 && d.starts_with("\x00\x3C\x00"sv)) return {"utf-16be", 0};
    if (d.size() >= 4 && d.starts_with("\x3C\x00"sv) && d[3] == '\0') return {"utf-16le", 0};
    return {};
}

// The first bytes as ASCII, taking one byte per code unit of a UTF-16/32 document.
std::string ascii_head(std::string_view d, const std::string& bom_encoding) {
    size_t unit = 1, offset = 0;
    if (bom_encoding == "utf-16be") unit = 2, offset = 1;
    if (bom_encoding == "utf-16le") unit = 2;
    if (bom_encoding == "utf-32be") unit = 4, offset = 3;
    if (bom_encoding == "utf-32le") unit = 4;
    std::string head;
    for (size_t i = offset; i < d.size() && head.size() < 512; i += unit) head += d[i];
    return head;
}

// encoding="..." of an XML declaration at the very start, lower case.
std::string declared_encoding(const std::string& head) {
    if (!head.starts_with("<?")) return {};
    auto line_end = head.find_first_of("\r\n");
    std::string_view decl = std::string_view(head).substr(0, line_end);
    auto close = decl.rfind("?>");
    if (close == std::string_view::npos) return {};
    decl = decl.substr(0, close);
    auto at = decl.find("encoding=");
    if (at == std::string_view::npos) return {};
    at += 9;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
    auto end = decl.find_first_of("\"'", at + 1);
    if (end == std::string_view::npos) return {};
    return text::to_lower_ascii(decl.substr(at + 1, end - at - 1));
}

struct media_type {
    std::string mime;
    std::string charset;
};

media_type parse_content_type(std::string_view line) {
    media_type out;
    auto semi = line.find(';');
    out.mime = text::to_lower_ascii(text::trim_blanks(line.substr(0, semi)));
    while (semi != std::string_view::npos) {
        line = line.substr(semi + 1);
        semi = line.find(';');
        std::string_view chunk = line.substr(0, semi);
        auto eq = chunk.find('=');
        if (eq == std::string_view::npos || text::to_lower_ascii(text::trim_blanks(chunk.substr(0, eq))) != "charset") continue;
        std::string_view value = text::trim_blanks(chunk.substr(eq + 1));
        while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
        out.charset = text::to_lower_ascii(value);
    }
    return out;
}

// Encoding names come from the document or the server; hand iconv only plain names.
bool plausible_name(const std::string& name) {
    if (name.empty() || name.size() > 40) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':'))
            return false;
    return true;
}

std::optional<std::string> iconv_to_utf8(std::string_view in, std::string name) {
    if (!plausible_name(name)) return std::nullopt;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (char& c : name)
            if (c == '_') c = '-';
        cd = iconv_open("UTF-8", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    }
    std::string out(in.size() + in.size() / 2 + 16, '\0');
    char* inp = const_cast<char*>(in.data());
    size_t in_left = in.size();
    size_t used = 0;
    // One call converts the rest (a null input flushes a shifted state); a full
    // output buffer grows and the call repeats.
    auto step = [&](bool flush) {
        while (true) {
            char* outp = out.data() + used;
            size_t out_left = out.size() - used;
            size_t r = flush ? iconv(cd, nullptr, nullptr, &outp, &out_left) : iconv(cd, &inp, &in_left, &outp, &out_left);
            used = static_cast<size_t>(outp - out.data());
            if (r != static_cast<size_t>(-1)) return true;
            if (errno != E2BIG) return false;
            out.resize(out.size() * 2);
        }
    };
    bool ok = step(false) && step(true);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(used);
    return out;
}

bool is_ascii(std::string_view in) {
    return std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Fills `out` with `in` read as `encoding`; false when it is not that encoding.
bool read_as(std::string_view in, const std::string& encoding, decoded_document& out) {
    if (encoding == "utf-8" || encoding == "utf8" || encoding == "us-ascii" || encoding == "ascii") {
        const bool fits = encoding.starts_with("utf") ? utf8::valid(in) : is_ascii(in);
        if (fits) out.kept = in;  // nothing to convert: no copy of a document of megabytes
        return fits;
    }
    auto converted = iconv_to_utf8(in, encoding);
    if (converted) out.converted = std::move(*converted);
    return converted.has_value();
}

bool is_unicode_family(const std::string& e) {
    static const std::array<const char*, 14> names = {"u16",   "utf-16", "utf16", "utf_16", "u32",   "utf-32",
                                                      "utf32", "utf_32", "iso-10646-ucs-2", "iso-10646-ucs-4",
                                                      "csucs4", "csunicode", "ucs-2", "ucs-4"};
    for (const char* n : names)
        if (e == n) return true;
    return false;
}

// "UTF8" and "utf_8" name what "utf-8" names.
std::string without_separators(const std::string& name) {
    std::string out;
    std::copy_if(name.begin(), name.end(), std::back_inserter(out), [](char c) { return c != '-' && c != '_'; });
    return out;
}

// Whether a declaration or charset names the encoding that a byte-order mark shows; a
// mark tells the byte order that a plain "utf-16" leaves open.
bool names_marked_encoding(const std::string& label, const std::string& marked) {
    return is_unicode_family(label) || without_separators(label) == without_separators(marked);
}

// XML forbids NUL and libxml2 takes one for the end of the document, losing all after it;
// like the other control characters XML forbids, it is left out and the rest is read.
void drop_nul_bytes(decoded_document& out) {
    const std::string_view text = out.utf8();
    if (text.find('\0') == std::string_view::npos) return;
    std::string without;
    without.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(without), [](char c) { return c != '\0'; });
    out.converted = std::move(without);
    out.kept.reset();
    if (out.problem.empty()) out.problem = "NUL characters in the document were left out";
}

decoded_document decode_bytes(std::string_view bytes, std::string_view content_type) {
    decoded_document out;
    const sniffed bom = sniff(bytes);
    std::string_view body = bytes.substr(bom.bom_length);
    std::string xml_encoding = declared_encoding(ascii_head(body, bom.encoding));
    if (!bom.encoding.empty() && is_unicode_family(xml_encoding)) xml_encoding = bom.encoding;

    // Without a declaration, a byte-order mark names the encoding.
    const std::string& document_encoding = !xml_encoding.empty() ? xml_encoding : bom.encoding;
    const media_type media = parse_content_type(content_type);
    const std::string& mime = media.mime;
    // The us-ascii that text/* implies without a charset cannot hold a document that
    // shows a UTF-16/32 start or a byte-order mark; such a document speaks for itself.
    const std::string text_default = !bom.encoding.empty() ? document_encoding : "us-ascii";
    bool xml_media = false;
    std::string chosen;
    if (mime == "application/xml" || mime == "application/xml-dtd" || mime == "application/xml-external-parsed-entity" ||
        (mime.starts_with("application/") && mime.ends_with("+xml"))) {
        xml_media = true;
        chosen = !media.charset.empty() ? media.charset : !document_encoding.empty() ? document_encoding : "utf-8";
    } else if (mime == "text/xml" || mime == "text/xml-external-parsed-entity" ||
               (mime.starts_with("text/") && mime.ends_with("+xml"))) {
        xml_media = true;
        chosen = !media.charset.empty() ? media.charset : text_default;
    } else if (mime.starts_with("text/")) {
        chosen = !media.charset.empty() ? media.charset : text_default;
    } else {
        chosen = !document_encoding.empty() ? document_encoding : "utf-8";
    }
    // gb18030 is a superset of gb2312 and reads what servers label gb2312.
    if (chosen == "gb2312") chosen = "gb18030";
    if (xml_encoding == "gb2312") xml_encoding = "gb18030";
    if (!text::trim_blanks(content_type).empty() && !xml_media)
        out.problem = printable(text::trim_blanks(content_type)) + " is not an XML media type";

    // A byte-order mark decides, whatever the declaration or the server says (XML 1.0
    // appendix F, RFC 7303); a label that names another encoding is wrong about the document.
    const bool marked = bom.bom_length > 0;
    if (marked && names_marked_encoding(chosen, bom.encoding)) chosen = bom.encoding;
    const std::string first = marked ? bom.encoding : chosen;
    const std::array<std::string, 7> candidates = {first, chosen, xml_encoding, bom.encoding, "utf-8", "windows-1252", "iso-8859-2"};
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string& candidate = candidates[i];
        bool tried = candidate.empty();
        for (size_t j = 0; j < i && !tried; ++j) tried = candidates[j] == candidate;
        if (tried) continue;
        if (!read_as(body, candidate, out)) continue;
        out.encoding = candidate;
        if (candidate != chosen) out.problem = "document declared as " + printable(chosen) + ", but parsed as " + candidate;
        return out;
    }
    out.problem = "document encoding unknown, I tried " + printable(chosen) + ", " + printable(xml_encoding) +
                  ", utf-8, windows-1252, and iso-8859-2 but nothing worked";
    out.kept = body;
    return out;
}

}  // namespace

decoded_document decode_document(std::string_view bytes, std::string_view content_type) {
    decoded_document out = decode_bytes(bytes, content_type);
    drop_nul_bytes(out);
    return out;
}

}  // namespace quillet::feedparser::detail
