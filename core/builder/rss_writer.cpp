/*
 * Builds the document in one pass over the project: the root element, the channel fields in stored
 * order, the owner block for podcasts, the self link, then the items. Field keys that become
 * elements are looked up in the templates by element_name, while values go through xml_out, which
 * refuses forbidden characters and leaves escaping to libxml2. Starts and ends have to balance,
 * because an end closes whichever element was opened last. A failure at any step leaves as an
 * exception, so no partial document is returned.
 */
#include "core/builder/rss_writer.h"

#include "core/builder/export_checks.h"
#include "platform/files.h"

#include <libxml/xmlwriter.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quillet::builder {

namespace {

// XML readers compare namespace names character by character, so scheme, letter case and trailing
// slash must stay exactly as written.
constexpr const char* kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";
constexpr const char* kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr const char* kItunesNamespace = "http://www.itunes.com/dtds/podcast-1.0.dtd";

// The element names a feed of this kind may hold: the keys of its templates and the date.
const std::string& element_name(feed_kind kind, const std::string& key) {
    static const auto names_of = [](feed_kind k) {
        std::set<std::string> all = {std::string(kPublishedKey)};
        for (const auto& f : channel_template(k)) all.insert(f.key);
        for (const auto& f : item_template(k)) all.insert(f.key);
        // The self link is a template key but not an element name. write_self_link gives it its
        // own form, and writing it as a plain element throws.
        all.erase(std::string(kSelfLinkKey));
        return all;
    };
    // Both sets are built once, on first use, and live until the program ends, so the reference
    // returned from them stays valid.
    static const std::set<std::string> text_names = names_of(feed_kind::text);
    static const std::set<std::string> podcast_names = names_of(feed_kind::podcast);
    const auto& names = kind == feed_kind::text ? text_names : podcast_names;
    const auto found = names.find(key);
    if (found == names.end()) throw std::invalid_argument("\"" + key + "\" is not an element of this feed.");
    return *found;
}

// libxml2 wants zero-terminated UTF-8 as unsigned bytes. The pointer borrows from the string and
// must not outlive it.
const xmlChar* xml(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
const xmlChar* xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// libxml2's writer over a memory buffer; every call is checked.
class xml_out {
public:
    xml_out() : buffer_(xmlBufferCreate(), xmlBufferFree) {
        if (!buffer_) throw std::bad_alloc();
        writer_.reset(xmlNewTextWriterMemory(buffer_.get(), 0));
        if (!writer_) throw std::bad_alloc();
    }

    // The name gets no character check here, so callers pass a literal or a result of
    // element_name.
    void start(const std::string& name) { check(xmlTextWriterStartElement(writer_.get(), xml(name))); }
    // Works only between start and the element's first content; once text or a line end has closed
    // the start tag, libxml2 reports an error.
    void attribute(const char* name, const std::string& value) {
        check(xmlTextWriterWriteAttribute(writer_.get(), xml(name), xml(allowed(value))));
    }
    void text(const std::string& value) { check(xmlTextWriterWriteString(writer_.get(), xml(allowed(value)))); }
    void end() { check(xmlTextWriterEndElement(writer_.get())); }
    // Written raw because the escaping in text() would turn the carriage return into a character
    // reference. It also closes a start tag that is still open.
    void line_end() { check(xmlTextWriterWriteRaw(writer_.get(), xml("\r\n"))); }

    // <name>value</name> and its line end.
    void element_line(const std::string& name, const std::string& value) {
        start(name);
        text(value);
        end();
        line_end();
    }
    void start_line(const char* name) {
        start(name);
        line_end();
    }
    void end_line() {
        end();
        line_end();
    }

    // The flush moves what the writer still holds into the buffer; without it the end of the
    // document could be missing.
    std::string bytes() {
        check(xmlTextWriterFlush(writer_.get()));
        return {reinterpret_cast<const char*>(xmlBufferContent(buffer_.get())),
                static_cast<std::size_t>(xmlBufferLength(buffer_.get()))};
    }

private:
    // libxml2 returns a byte count, which may be 0, or a negative number on failure.
    static void check(int rc) {
        if (rc < 0) throw std::runtime_error("The RSS document could not be made.");
    }
    static const std::string& allowed(const std::string& value) {
        if (!xml_text_allowed(value)) throw std::invalid_argument("A value holds a character XML does not allow.");
        return value;
    }

    // Declared before writer_ so that it is destroyed after it: freeing the writer can still flush
    // into this buffer.
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer_;
    std::unique_ptr<xmlTextWriter, void (*)(xmlTextWriterPtr)> writer_{nullptr, xmlFreeTextWriter};
};

// Null means the key is absent; a field that is present but empty gives a pointer to an empty
// string. The pointer belongs to the project.
const std::string* channel_value(const feed_project& project, std::string_view key) {
    for (const auto& f : project.channel)
        if (f.key == key) return &f.value;
    return nullptr;
}

void write_self_link(xml_out& out, const feed_project& project) {
    const std::string* address = channel_value(project, kSelfLinkKey);
    if (!address) return;
    out.start("atom:link");
    out.attribute("href", *address);
    out.attribute("rel", "self");
    out.attribute("type", "application/rss+xml");
    out.end_line();
}

// The three skipped keys are written later, by write_owner and write_self_link. A category puts
// its value in an attribute: "Arts" gives an empty itunes:category element with text="Arts".
void write_podcast_channel_field(xml_out& out, const project_field& f) {
    if (f.key == kSelfLinkKey || f.key == "itunes:email" || f.key == "itunes:name") return;
    if (f.key != "itunes:category") return out.element_line(element_name(feed_kind::podcast, f.key), f.value);
    out.start("itunes:category");
    out.attribute("text", f.value);
    out.end_line();
}

void write_owner(xml_out& out, const feed_project& project) {
    out.start_line("itunes:owner");
    for (const char* key : {"itunes:name", "itunes:email"}) {
        const std::string* value = channel_value(project, key);
        // A missing name or email becomes an empty element, so the owner block has both children
        // in this order.
        out.element_line(key, value ? *value : std::string());
    }
    out.end_line();
}

// The enclosure keeps the item's closing tag on its own line.
void write_item_field(xml_out& out, feed_kind kind, const project_field& f) {
    // The presence of media decides the form, not the key: such a field becomes an enclosure with
    // its value as the url.
    if (!f.media) return out.element_line(element_name(kind, f.key), f.value);
    out.start("enclosure");
    out.attribute("url", f.value);
    out.attribute("length", std::to_string(f.media->length));
    out.attribute("type", f.media->type);
    out.end();
}

void write_items(xml_out& out, const feed_project& project) {
    for (const auto& item : project.items) {
        out.start_line("item");
        for (const auto& f : item) write_item_field(out, project.kind, f);
        out.end_line();
    }
}

}  // namespace

std::string rss_document(const feed_project& project) {
    xml_out out;
    const bool podcast = project.kind == feed_kind::podcast;
    out.start("rss");
    if (podcast) {
        out.attribute("xmlns:itunes", kItunesNamespace);
        out.attribute("xmlns:atom", kAtomNamespace);
        out.attribute("version", "2.0");
    } else {
        out.attribute("xmlns:dc", kDublinCoreNamespace);
        out.attribute("version", "2.0");
        out.attribute("xmlns:atom", kAtomNamespace);
    }
    // Closes the root's start tag, so the namespace declarations have to come before it.
    out.line_end();
    out.start_line("channel");
    for (const auto& f : project.channel) {
        if (podcast) write_podcast_channel_field(out, f);
        else if (f.key != kSelfLinkKey) out.element_line(element_name(feed_kind::text, f.key), f.value);
    }
    if (podcast) write_owner(out, project);
    write_self_link(out, project);
    write_items(out, project);
    out.end_line();
    out.end();
    return out.bytes();
}

fs::path rss_file_path(const fs::path& save_path, std::string_view name) {
    // The extension is appended as text, so a dot in the name survives: "news.daily" gives
    // "news.daily.xml".
    return save_path / (std::string(name) + ".xml");
}

// At least one character must precede the extension: ".xml" has 4 and fails, "a.xml" has 5 and
// passes. Case counts, so "a.XML" fails.
bool is_rss_file_name(std::string_view file_name) { return file_name.size() > 4 && file_name.ends_with(".xml"); }

void write_rss_file(const feed_project& project, const fs::path& save_path) {
    // The document is complete before the write begins, so a project that is refused leaves the
    // disk untouched.
    platform::write_file_atomically(rss_file_path(save_path, project.name), rss_document(project));
}

}  // namespace quillet::builder
