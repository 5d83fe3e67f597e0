#include "core/exchange/opml_reader.h"

#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillet {

namespace {

// Forgive broken markup, never use the network; no DTD loading and no entity
// substitution are asked for, so external entities stay unread.
constexpr int kXmlOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

using doc_ptr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
using context_ptr = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

// What the values read from a file may come to, at most: a small multiple of its size.
constexpr std::size_t kExpansionFactor = 4;
constexpr std::size_t kExpansionFloor = 64u << 10;
const char* kExpansionRefusal =
    "This file is not read: its entities would make it many times larger than it is, as a file made to exhaust "
    "memory does.";

const xmlChar* as_xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// What the parse learns on the way.
struct parse_notes {
    std::unordered_set<std::string> undeclared;  // entity names used in attribute values, not declared
    bool entities_refused = false;               // libxml2 found entities that expand without end
};

parse_notes& notes_of(void* context) {
    return *static_cast<parse_notes*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// Errors are not shown (the file is read forgivingly); only libxml2's own refusal of
// entities that nest into an explosion counts.
void note_error(void* context, xmlErrorPtr error) {
    if (context && error && error->code == XML_ERR_ENTITY_LOOP) notes_of(context).entities_refused = true;
}

// Lists written by hand or by careless tools use HTML's named characters ("&eacute;"),
// which XML does not know. They are taken as the characters they name, filed in the
// document so that attribute values find them again. Any other undeclared name in an
// attribute value is filed empty and noted, so that the value shows it was not read whole
// instead of silently losing it.
xmlEntityPtr declared_or_html_entity(void* context, const xmlChar* name) {
    if (xmlEntityPtr declared = xmlSAX2GetEntity(context, name)) return declared;
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    if (!ctxt || !ctxt->myDoc) return nullptr;
    const htmlEntityDesc* html = htmlEntityLookup(name);
    if (!html && ctxt->instate != XML_PARSER_ATTRIBUTE_VALUE) return nullptr;
    if (!ctxt->myDoc->intSubset && !xmlCreateIntSubset(ctxt->myDoc, as_xml("opml"), nullptr, nullptr)) return nullptr;
    std::string replacement;
    if (html) utf8::append(replacement, html->value);
    else notes_of(ctxt).undeclared.insert(reinterpret_cast<const char*>(name));
    return xmlAddDocEntity(ctxt->myDoc, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, as_xml(replacement.c_str()));
}

doc_ptr parse_xml(std::string_view bytes, parse_notes& notes) {
    static std::once_flag ready;
    std::call_once(ready, xmlInitParser);
    doc_ptr none(nullptr, &xmlFreeDoc);
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return none;
    context_ptr ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!ctxt) return none;
    ctxt->sax->getEntity = declared_or_html_entity;
    ctxt->sax->serror = note_error;
    ctxt->_private = &notes;
    return doc_ptr(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                     kXmlOptions),
                   &xmlFreeDoc);
}

// Thrown when the values read so far pass the document's expansion budget.
struct expansion_refused {};

// An attribute's value, entities expanded; an entity the file does not hold stays
// written as its reference, and the value is not whole.
struct attribute_value {
    std::string text;
    bool whole = true;
};

// Expands attribute values within one budget for the whole document: a file made of a
// few entities used many times would otherwise take gigabytes (libxml2 2.9 counts
// nesting, not how often a large entity is used).
class attribute_reader {
public:
    attribute_reader(xmlDocPtr doc, const std::unordered_set<std::string>& undeclared, std::size_t budget)
        : doc_(doc), undeclared_(undeclared), budget_(budget) {}

    attribute_value read(xmlAttrPtr attribute) {
        attribute_value out;
        append(attribute->children, out, 0);
        return out;
    }

private:
    // Beyond libxml2's own limit of nesting; a loop of references ends here too.
    static constexpr int kDeepestEntity = 40;

    void spend(std::size_t units) {
        if (units > budget_) throw expansion_refused{};
        budget_ -= units;
    }

    void append(xmlNodePtr node, attribute_value& out, int depth) {
        for (; node; node = node->next) {
            spend(1);
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (!node->content) continue;
                const auto* text = reinterpret_cast<const char*>(node->content);
                const std::size_t size = std::strlen(text);
                spend(size);
                out.text.append(text, size);
            } else if (node->type == XML_ENTITY_REF_NODE) {
                append_entity(node, out, depth);
            }
        }
    }

    void append_entity(xmlNodePtr reference, attribute_value& out, int depth) {
        const auto* name = reinterpret_cast<const char*>(reference->name);
        const xmlEntityPtr entity = xmlGetDocEntity(doc_, reference->name);
        if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY || undeclared_.contains(name) ||
            depth >= kDeepestEntity) {
            out.whole = false;
            out.text += std::string("&") + name + ";";
            return;
        }
        append(entity->children, out, depth + 1);
    }

    xmlDocPtr doc_;
    const std::unordered_set<std::string>& undeclared_;
    std::size_t budget_;
};

class outline_reader {
public:
    outline_reader(xmlDocPtr doc, attribute_reader& attributes) : doc_(doc), attributes_(attributes) {}

    import_list read() {
        walk(xmlDocGetRootElement(doc_));
        return std::move(out_);
    }

private:
    // Document order, without recursion: the depth of the tree is the file's to choose.
    void walk(xmlNodePtr root) {
        std::vector<xmlNodePtr> pending;
        if (root) pending.push_back(root);
        while (!pending.empty()) {
            xmlNodePtr node = pending.back();
            pending.pop_back();
            if (node->type != XML_ELEMENT_NODE) continue;
            if (xmlStrEqual(node->name, as_xml("outline"))) take(node);
            std::vector<xmlNodePtr> children;
            for (xmlNodePtr child = node->children; child; child = child->next) children.push_back(child);
            pending.insert(pending.end(), children.rbegin(), children.rend());
        }
    }

    void take(xmlNodePtr outline) {
        const attribute_value address = raw_attribute(outline, "xmlUrl");
        const std::string title = name_attribute(outline, "title");
        if (text::trim_blanks(address.text).empty()) {
            // A folder: its title names a feed after it that has no name of its own.
            if (!title.empty()) folder_title_ = title;
            return;
        }
        std::optional<std::string> name;
        if (!title.empty()) name = title;
        else if (std::string words = name_attribute(outline, "text"); !words.empty()) name = std::move(words);
        else name = std::move(folder_title_);
        folder_title_.reset();
        // Part of the address is missing: subscribing to the rest would be a different feed.
        if (!address.whole) return out_.skip(address.text);
        out_.add(address.text, std::move(name));
    }

    // The value, entities decoded, of the attribute of that name in any letter case.
    // Bytes that are not text stay as they are: such an address is refused, not mended.
    attribute_value raw_attribute(xmlNodePtr node, const char* name) {
        for (xmlAttrPtr a = node->properties; a; a = a->next)
            if (text::equals_ignoring_ascii_case(reinterpret_cast<const char*>(a->name), name))
                return attributes_.read(a);
        return {};
    }

    // A name: valid text, its blanks run together into one.
    std::string name_attribute(xmlNodePtr node, const char* name) {
        const std::string raw = raw_attribute(node, name).text;
        if (!utf8::valid(raw)) out_.text_replaced = true;
        const std::string valid = utf8::make_valid(raw);
        std::string out;
        bool blank = false;
        for (char c : valid) {
            if (text::is_ascii_blank(c)) {
                blank = true;
                continue;
            }
            if (blank && !out.empty()) out += ' ';
            blank = false;
            out += c;
        }
        return out;
    }

    xmlDocPtr doc_;
    attribute_reader& attributes_;
    import_list out_;
    std::optional<std::string> folder_title_;
};

}  // namespace

feed_list_reading read_opml(std::string_view bytes) {
    parse_notes notes;
    const doc_ptr doc = parse_xml(bytes, notes);
    if (notes.entities_refused) return {{}, kExpansionRefusal};
    if (!doc) return {};
    // Plain lists read less than their own size; entities such as "&amp;" only shorten.
    attribute_reader attributes(doc.get(), notes.undeclared, kExpansionFactor * bytes.size() + kExpansionFloor);
    try {
        return {outline_reader(doc.get(), attributes).read(), {}};
    } catch (const expansion_refused&) {
        return {{}, kExpansionRefusal};
    }
}

}  // namespace quillet
