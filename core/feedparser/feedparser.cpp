#include "feedparser.h"

#include "decode.h"
#include "markup.h"
#include "reader.h"

#include "core/text/address.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace quillet::feedparser {

namespace {

using namespace detail;

// Recover from errors, never touch the network, never substitute entities or load a DTD.
// The text is UTF-8 by then, whatever its declaration says. Short texts are kept inside
// their nodes, which is safe since the tree is only read.
constexpr int xml_options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC | XML_PARSE_COMPACT;

using doc_ptr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

struct xml_result {
    doc_ptr doc{nullptr, &xmlFreeDoc};
    std::string first_error;
    bool reference_trouble = false;  // an undeclared entity or a bare "&"
    std::exception_ptr failed;  // thrown again once libxml2 is out of the way
    // The document's own parse. libxml2 parses an entity's text in a context of its own that
    // shares this result and these handlers; its text belongs to the entity.
    xmlParserCtxtPtr ctxt = nullptr;
    // Characters not yet added to the tree. libxml2 reports a text in many pieces (each
    // "&lt;" is one) and adding each to its node costs far more than gathering them.
    std::string pending_text;
    bool text_passes = false;  // this text grew too long to gather: its pieces go on as they come
    bool adding_text = false;
    // The parse stops where the entry after the first max_entries begins (0: no limit);
    // cut_at is how much of the text it had read by then.
    std::size_t max_entries = 0;
    std::size_t entries_begun = 0;
    std::optional<std::size_t> cut_at;
    xmlNodePtr entry_holder = nullptr;  // the channel the last entry was found in
};

// Pieces of one text are gathered up to this size, far below the size at which libxml2
// refuses to grow a text node, so that it refuses the same piece it would have.
constexpr size_t gathered_text_limit = 1 << 20;

// The result when context is the document's own parse, not an entity's.
xml_result* document_result(void* context) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    auto* result = ctxt ? static_cast<xml_result*>(ctxt->_private) : nullptr;
    return result && result->ctxt == ctxt ? result : nullptr;
}

void add_pending_text(void* context) {
    auto* result = document_result(context);
    if (!result) return;
    result->text_passes = false;
    if (result->pending_text.empty() || result->adding_text) return;
    result->adding_text = true;  // libxml2 may report an error from inside, which adds text again
    xmlSAX2Characters(context, reinterpret_cast<const xmlChar*>(result->pending_text.data()), static_cast<int>(result->pending_text.size()));
    result->pending_text.clear();
    result->adding_text = false;
}

// Every event that adds a node or closes one first adds the text gathered before it.
template <auto handler>
struct after_pending_text;
template <typename... Args, void (*handler)(void*, Args...)>
struct after_pending_text<handler> {
    static void call(void* context, Args... args) {
        add_pending_text(context);
        handler(context, args...);
    }
};

void on_error(void* ctx, xmlErrorPtr e) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* result = ctxt ? static_cast<xml_result*>(ctxt->_private) : nullptr;
    // An error may halt the parser, after which no other event would add the text.
    add_pending_text(ctx);
    if (!result || !e || e->level < XML_ERR_ERROR) return;
    switch (e->code) {
        case XML_ERR_UNDECLARED_ENTITY:
        case XML_WAR_UNDECLARED_ENTITY:
        case XML_ERR_NAME_REQUIRED:
        case XML_ERR_ENTITYREF_SEMICOL_MISSING:
            result->reference_trouble = true;
            break;
        default:
            break;
    }
    if (result->first_error.empty())
        result->first_error = "line " + std::to_string(e->line) + ": " + std::string(text::trim_blanks(e->message ? e->message : ""));
}

// Whether the element begun here is an entry past the limit, after which nothing is read.
bool entry_past_limit(xml_result& result, xmlParserCtxtPtr ctxt, const xmlChar* local_name, const xmlChar* prefix, const xmlChar* uri) {
    if (!names_entry(local_name, uri, prefix)) return false;
    // The entries of a feed share their channel, which then need not be looked at again.
    if (!result.entry_holder || ctxt->node != result.entry_holder) {
        if (!holds_entries(ctxt->node)) return false;
        result.entry_holder = ctxt->node;
    }
    return ++result.entries_begun > result.max_entries;
}

void start_element(void* context, const xmlChar* local_name, const xmlChar* prefix, const xmlChar* uri, int namespace_count,
                   const xmlChar** namespaces, int attribute_count, int defaulted_count, const xmlChar** attributes) {
    add_pending_text(context);
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    auto* result = document_result(context);
    if (result && result->max_entries > 0 && entry_past_limit(*result, ctxt, local_name, prefix, uri)) {
        result->cut_at = static_cast<std::size_t>(xmlByteConsumed(ctxt));
        xmlStopParser(ctxt);
        return;
    }
    xmlSAX2StartElementNs(context, local_name, prefix, uri, namespace_count, namespaces, attribute_count, defaulted_count, attributes);
}

bool blank_text(const xmlChar* text, int length) {
    return std::all_of(text, text + length, [](xmlChar c) { return text::is_ascii_blank(static_cast<char>(c)); });
}

// The root and the channels, items and entries just below it, whose own text is never read.
bool layout_element(xmlNodePtr node) {
    if (!node || node->type != XML_ELEMENT_NODE) return false;
    static constexpr std::array<std::string_view, 6> names = {"rss", "channel", "item", "entry", "feed", "RDF"};
    if (std::find(names.begin(), names.end(), reinterpret_cast<const char*>(node->name)) == names.end()) return false;
    int depth = 0;
    for (xmlNodePtr up = node->parent; up && up->type == XML_ELEMENT_NODE; up = up->parent)
        if (++depth > 2) return false;
    return true;
}

// The line breaks and indents between the elements of a channel or an item carry nothing;
// leaving them out of the tree spares a third of its nodes.
void characters_outside_layout(void* context, const xmlChar* text, int length) {
    const auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    // Most pieces start with what is not blank, which settles it at once.
    const bool may_be_blank = length == 0 || text::is_ascii_blank(static_cast<char>(text[0]));
    if (may_be_blank && blank_text(text, length) && layout_element(ctxt->node)) return;
    auto* result = document_result(context);
    if (!result || result->text_passes) return xmlSAX2Characters(context, text, length);
    if (result->pending_text.size() + static_cast<size_t>(length) > gathered_text_limit) {
        add_pending_text(context);
        result->text_passes = true;
        return xmlSAX2Characters(context, text, length);
    }
    try {
        result->pending_text.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    } catch (...) {
        result->failed = std::current_exception();
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }
}

xml_result parse_xml(std::string_view text, std::size_t max_entries) {
    xml_result result;
    result.max_entries = max_entries;
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        result.first_error = "document too large";
        return result;
    }
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!ctxt) {
        result.first_error = "out of memory";
        return result;
    }
    ctxt->_private = &result;
    result.ctxt = ctxt.get();
    ctxt->sax->endElementNs = after_pending_text<xmlSAX2EndElementNs>::call;
    ctxt->sax->startElementNs = start_element;
    ctxt->sax->reference = after_pending_text<xmlSAX2Reference>::call;
    ctxt->sax->comment = after_pending_text<xmlSAX2Comment>::call;
    ctxt->sax->processingInstruction = after_pending_text<xmlSAX2ProcessingInstruction>::call;
    ctxt->sax->cdataBlock = after_pending_text<xmlSAX2CDataBlock>::call;
    ctxt->sax->endDocument = after_pending_text<xmlSAX2EndDocument>::call;
    ctxt->sax->serror = on_error;
    ctxt->sax->characters = characters_outside_layout;
    ctxt->sax->ignorableWhitespace = characters_outside_layout;
    // No encoding named: libxml2 then reads the text as the UTF-8 it is without an extra
    // conversion pass over it.
    result.doc.reset(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr, xml_options));
    if (result.failed) std::rethrow_exception(result.failed);
    return result;
}

size_t find_end(std::string_view text, size_t from, std::string_view terminator) {
    auto at = text.find(terminator, from);
    return at == std::string_view::npos ? text.size() : at + terminator.size();
}

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
bool name_char(char c) { return name_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

// Undeclared entities (&nbsp; and friends from HTML) and bare ampersands make an XML
// parser drop text. Rewrites them, outside comments, CDATA and declarations, into what
// the author meant: the HTML character, or a literal "&".
std::string mend_references(std::string_view text, xmlDocPtr first_try) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<') {
            size_t end = i + 1;
            if (text.compare(i, 4, "<!--") == 0) end = find_end(text, i + 4, "-->");
            else if (text.compare(i, 9, "<![CDATA[") == 0) end = find_end(text, i + 9, "]]>");
            else if (text.compare(i, 2, "<?") == 0) end = find_end(text, i + 2, "?>");
            else if (text.compare(i, 9, "<!DOCTYPE") == 0) {
                auto stop = text.find_first_of("[>", i);
                end = stop != std::string_view::npos && text[stop] == '[' ? find_end(text, find_end(text, stop, "]"), ">")
                                                                          : find_end(text, i, ">");
            }
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (j < text.size() && text[j] == '#') {
            out += c;
            ++i;
            continue;
        }
        while (j < text.size() && (j == i + 1 ? name_start(text[j]) : name_char(text[j]))) ++j;
        const std::string name(text.substr(i + 1, j - i - 1));
        if (name.empty() || j >= text.size() || text[j] != ';') {
            out += "&amp;";
            ++i;
            continue;
        }
        const bool predefined = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
        const bool declared = first_try && xmlGetDocEntity(first_try, reinterpret_cast<const xmlChar*>(name.c_str()));
        if (predefined || declared) out.append(text.substr(i, j + 1 - i));
        else if (auto character = html_entity(name)) out += *character;
        else out += "&amp;" + name + ";";
        i = j + 1;
    }
    return out;
}

// The text through its count-th end tag of an item or entry, or all of it when it has
// fewer. libxml2 copies all it is given before it starts, which for a feed of far more
// entries than are read costs more than reading them; the tags are told by their text
// alone, so the part may hold fewer entries than that.
std::string_view through_entry_end_tags(std::string_view xml, std::size_t count) {
    std::size_t seen = 0;
    for (size_t at = xml.find("</"); at != std::string_view::npos; at = xml.find("</", at + 2)) {
        const size_t name_end = xml.find_first_of("> \t\r\n", at + 2);
        if (name_end == std::string_view::npos) break;
        std::string_view name = xml.substr(at + 2, name_end - at - 2);
        if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
        if (name != "item" && name != "entry") continue;
        const size_t close = xml.find('>', name_end);
        if (close == std::string_view::npos) break;
        if (++seen == count) return xml.substr(0, close + 1);
    }
    return xml;
}

// Reads no further than the first max_entries entries (0: all), preferring a part of
// the text that holds one entry more when there is one.
xml_result parse_entries(std::string_view text, std::size_t max_entries) {
    if (max_entries == 0) return parse_xml(text, 0);
    const std::string_view part = through_entry_end_tags(text, max_entries + 1);
    xml_result xml = parse_xml(part, max_entries);
    // End tags in comments, CDATA or other namespaces' elements made the part too short.
    if (!xml.cut_at && part.size() < text.size()) xml = parse_xml(text, max_entries);
    return xml;
}

}  // namespace

parsed_feed parse(std::string_view document, const parse_options& options) {
    static std::once_flag libxml_ready;
    std::call_once(libxml_ready, xmlInitParser);

    parsed_feed out;
    const decoded_document decoded = decode_document(document, options.content_type);
    out.encoding = decoded.encoding;

    std::string_view text = decoded.utf8();
    xml_result xml = parse_entries(text, options.max_entries);
    if (xml.cut_at) {
        text = text.substr(0, *xml.cut_at);
        out.entries_cut = true;
    }
    std::string problem = xml.first_error;
    if (xml.reference_trouble) xml.doc = std::move(parse_xml(mend_references(text, xml.doc.get()), options.max_entries).doc);

    if (xml.doc) {
        // References to declared entities may add ten times the document, no more.
        const size_t entity_budget = text.size() * 10 + (1u << 20);
        // The fetcher puts a login into the address; links made from it must not carry it.
        reading r = read_feed(xml.doc.get(), text::without_userinfo(options.base_url), entity_budget);
        out.version = std::move(r.version);
        out.feed = std::move(r.feed);
        out.entries = std::move(r.entries);
        if (problem.empty()) problem = std::move(r.problem);
    } else if (problem.empty()) {
        problem = "no document";
    }
    if (problem.empty()) problem = decoded.problem;
    out.bozo = !problem.empty();
    // libxml2 quotes the document by bytes and may cut a character in half.
    out.bozo_exception = utf8::make_valid(problem);
    return out;
}

}  // namespace quillet::feedparser
