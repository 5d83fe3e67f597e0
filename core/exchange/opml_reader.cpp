#include "core/exchange/opml_reader.h"

#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace quillet {

namespace {

// Forgive broken markup, never use the network; no DTD loading and no entity
// substitution are asked for, so external entities stay unread.
constexpr int kXmlOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

using doc_ptr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
using context_ptr = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

const xmlChar* as_xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Lists written by hand or by careless tools use HTML's named characters ("&eacute;"),
// which XML does not know. They are taken as the characters they name, filed in the
// document so that attribute values find them again.
xmlEntityPtr declared_or_html_entity(void* context, const xmlChar* name) {
    if (xmlEntityPtr declared = xmlSAX2GetEntity(context, name)) return declared;
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    const htmlEntityDesc* html = htmlEntityLookup(name);
    if (!html || !ctxt || !ctxt->myDoc) return nullptr;
    if (!ctxt->myDoc->intSubset && !xmlCreateIntSubset(ctxt->myDoc, as_xml("opml"), nullptr, nullptr)) return nullptr;
    std::string character;
    utf8::append(character, html->value);
    return xmlAddDocEntity(ctxt->myDoc, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, as_xml(character.c_str()));
}

doc_ptr parse_xml(std::string_view bytes) {
    static std::once_flag ready;
    std::call_once(ready, xmlInitParser);
    doc_ptr none(nullptr, &xmlFreeDoc);
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return none;
    context_ptr ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!ctxt) return none;
    ctxt->sax->getEntity = declared_or_html_entity;
    return doc_ptr(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                     kXmlOptions),
                   &xmlFreeDoc);
}

class outline_reader {
public:
    explicit outline_reader(xmlDocPtr doc) : doc_(doc) {}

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
        const std::string address = raw_attribute(outline, "xmlUrl");
        const std::string title = name_attribute(outline, "title");
        if (text::trim_blanks(address).empty()) {
            // A folder: its title names a feed after it that has no name of its own.
            if (!title.empty()) folder_title_ = title;
            return;
        }
        std::optional<std::string> name;
        if (!title.empty()) name = title;
        else if (std::string words = name_attribute(outline, "text"); !words.empty()) name = std::move(words);
        else name = std::move(folder_title_);
        folder_title_.reset();
        out_.add(address, std::move(name));
    }

    // The value, entities decoded, of the attribute of that name in any letter case.
    // Bytes that are not text stay as they are: such an address is refused, not mended.
    std::string raw_attribute(xmlNodePtr node, const char* name) const {
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            if (!text::equals_ignoring_ascii_case(reinterpret_cast<const char*>(a->name), name)) continue;
            const std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlNodeListGetString(doc_, a->children, 1),
                                                                    xmlFree);
            return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
        }
        return {};
    }

    // A name: valid text, its blanks run together into one.
    std::string name_attribute(xmlNodePtr node, const char* name) {
        const std::string raw = raw_attribute(node, name);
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
    import_list out_;
    std::optional<std::string> folder_title_;
};

}  // namespace

import_list read_opml(std::string_view bytes) {
    const doc_ptr doc = parse_xml(bytes);
    if (!doc) return {};
    return outline_reader(doc.get()).read();
}

}  // namespace quillet
