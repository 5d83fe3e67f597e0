/*
 * Turns the feed table into rows of text and writes those rows as an OPML document or as bare
 * address lines. The fallbacks for a missing title or description are settled while the rows are
 * built, so the writers take them as they come. The OPML path runs through one opml_writer per
 * document: libxml2 writes into a memory buffer, and the finished text then gets its own first
 * line and CR LF line ends. Results are returned as strings and paths; nothing here writes to
 * disk. A row's category serves export_categories and goes into neither format.
 */
#include "core/exchange/feed_list_export.h"

#include "core/state/app_state.h"
#include "core/text/address.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <libxml/xmlwriter.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

namespace quillet {

namespace {

// Tries the fields in the order given, so the caller's list is a ranking. A field that is absent,
// not a string or blank is passed over.
std::string first_text_of(const held_parse& parse, std::initializer_list<const char*> fields) {
    // A feed with no parse, or no channel object in it, gives the empty string, which sends row_of
    // to its fallbacks.
    if (!parse || !parse->channel || !parse->channel->is_object()) return {};
    const ordered_json& channel = *parse->channel;
    for (const char* field : fields) {
        const auto it = channel.find(field);
        // Trimming only decides whether the field counts: " News " is returned with its blanks,
        // while "  " gives way to the next field.
        if (it != channel.end() && it->is_string() && !text::trim_blanks(it->get<std::string>()).empty())
            return it->get<std::string>();
    }
    return {};
}

export_row row_of(const feed_record& r) {
    const held_parse& parse = r.feed;
    export_row row;
    row.title = first_text_of(parse, {"title"});
    if (row.title.empty()) row.title = text::trim_blanks(r.display_name).empty() ? "No Title" : r.display_name;
    // The address the feed is filed under: a permanent move has moved it already, and a
    // passing redirect's target is no address to subscribe to. Never with a login in it.
    row.address = text::without_userinfo(r.key);
    // The parser files a channel's own description as "subtitle".
    row.description = first_text_of(parse, {"description", "summary", "subtitle"});
    if (row.description.empty()) row.description = "No Description";
    // A feed without a category gets the empty name, which export_categories then lists like any
    // other.
    row.category = r.category.value_or("");
    return row;
}

// The gaps between the ranges leave out the surrogates (0xD800 to 0xDFFF), 0xFFFE and 0xFFFF, and
// the control characters other than tab, line feed and carriage return.
bool allowed_in_xml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Valid UTF-8 without the characters XML 1.0 forbids, so the document always parses.
std::string xml_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : utf8::decode(s))
        if (allowed_in_xml(c)) utf8::append(out, c);
    return out;
}

const xmlChar* as_xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Each call of the writer that fails ends the document.
void check(int written) {
    // libxml2 returns a count of bytes or zero on success, so only a negative result is an error.
    if (written < 0) throw std::runtime_error("The feed list could not be written as OPML.");
}

// Good for one document only: write() gives up the writer to flush it, so a second call would have
// none.
class opml_writer {
public:
    opml_writer() : buffer_(xmlBufferCreate(), xmlBufferFree) {
        if (!buffer_) throw std::bad_alloc();
        // The writer only borrows the buffer, which stays ours to free; the 0 turns compression
        // off.
        writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
        if (!writer_) throw std::bad_alloc();
        check(xmlTextWriterSetIndent(writer_.get(), 1));
        check(xmlTextWriterSetIndentString(writer_.get(), as_xml("  ")));
    }

    std::string write(const std::vector<export_row>& rows) {
        // Told the encoding, the writer keeps letters as they are instead of writing references.
        check(xmlTextWriterStartDocument(writer_.get(), nullptr, "UTF-8", nullptr));
        start("opml");
        attribute("version", "1.0");
        start("head");
        check(xmlTextWriterWriteElement(writer_.get(), as_xml("title"), as_xml("My Quillet RSS Feeds")));
        end();
        start("body");
        for (const auto& row : rows) {
            start("outline");
            attribute("type", "rss");
            attribute("text", row.title);
            attribute("title", row.title);
            attribute("xmlUrl", row.address);
            attribute("description", row.description);
            end();
        }
        // Closes body, then opml: each end() closes the element opened last, so every start()
        // needs its own.
        end();
        end();
        check(xmlTextWriterEndDocument(writer_.get()));
        writer_.reset();  // flushes into the buffer
        // Copied out because the buffer is freed with this object. It may be read only after the
        // reset above, as the writer can hold back text until then.
        std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer_.get())),
                         static_cast<std::size_t>(xmlBufferLength(buffer_.get())));
        // The declaration other readers expect: the version alone.
        text.replace(0, text.find('\n'), "<?xml version=\"1.0\" ?>");
        // The replacement stopped short of the first line feed, so the declaration's line gets its
        // CR here like the others.
        return with_crlf(text);
    }

private:
    void start(const char* name) { check(xmlTextWriterStartElement(writer_.get(), as_xml(name))); }
    void end() { check(xmlTextWriterEndElement(writer_.get())); }
    void attribute(const char* name, const std::string& value) {
        // The value goes over as a C string, which ends at the first NUL; xml_text has already
        // dropped any NUL, so nothing after one is lost.
        check(xmlTextWriterWriteAttribute(writer_.get(), as_xml(name), as_xml(xml_text(value).c_str())));
    }

    // Line breaks inside values are written as references, so every line feed here ends a line.
    static std::string with_crlf(const std::string& text) {
        std::string out;
        // Room for one added CR per 32 bytes, 100 for a text of 3200; merely a guess, as the
        // string grows if lines are shorter.
        out.reserve(text.size() + text.size() / 32);
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }

    // Declared before the writer so that it is destroyed after it: freeing the writer flushes into
    // this buffer, also when a failed check() throws midway.
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer_;
    std::unique_ptr<xmlTextWriter, decltype(&xmlFreeTextWriter)> writer_{nullptr, &xmlFreeTextWriter};
};

}  // namespace

std::vector<export_row> export_rows(const app_state& state) {
    std::vector<export_row> rows;
    state.feeds.for_each([&](const feed_record& r) { rows.push_back(row_of(r)); });
    return rows;
}

std::vector<std::string> export_categories(const std::vector<export_row>& rows) {
    std::set<std::string> names;
    for (const auto& row : rows) names.insert(row.category);
    return {names.begin(), names.end()};
}

std::string opml_document(const std::vector<export_row>& rows) { return opml_writer().write(rows); }

std::string address_lines(const std::vector<export_row>& rows) {
    std::string out;
    for (const auto& row : rows) out += row.address + "\r\n";
    return out;
}

namespace {
// These names both build the export paths and recognise the files again, so a changed name stops
// earlier exports from being recognised.
constexpr std::string_view kOpmlExportName = "Feeds from Quillet rSS.opml";
constexpr std::string_view kTextExportName = "Feeds from Quillet rSS.txt";
}  // namespace

std::filesystem::path opml_export_file(const app_state& state) { return state.save_path() / kOpmlExportName; }

std::filesystem::path text_export_file(const app_state& state) { return state.save_path() / kTextExportName; }

bool is_feed_list_export_name(std::string_view file_name) {
    // Compares the whole name, case included, so a path with a folder in front does not match.
    return file_name == kOpmlExportName || file_name == kTextExportName;
}

std::string exported_message(std::size_t count, const std::filesystem::path& file) {
    return std::to_string(count) + " feeds exported  to " + file.string() + ".";
}

}  // namespace quillet
