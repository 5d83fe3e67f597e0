/*
 * Turns a parsed XML tree into a format version, a channel record and a list of entry records.
 * read_feed builds a reader for one document; it checks the root's name, works out the version and
 * walks the children. An element's name is normalised with its namespace, looked up in the table
 * of rules and written to the record the current target refers to. An item switches to a separate
 * record, which moves to the entries list once its children are read. The name cache, entity
 * budget and version are shared through the whole walk, while base addresses are handed down from
 * parent to child.
 */
#include "reader.h"

#include "markup.h"
#include "record.h"

#include "core/text/ascii.h"
#include "core/text/base64.h"
#include "core/text/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quillet::feedparser::detail {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view xhtml_type = "application/xhtml+xml";
// Scheme given to tags made from itunes_category and itunes_keywords. add_tag compares term,
// scheme and label together, so such a tag stays apart from a plain category with the same term.
constexpr std::string_view itunes_scheme = "http://www.itunes.com/";

// Namespaces whose elements get a fixed prefix in field names ("dc_creator"); the core
// feed formats get none. Other namespaces use the prefix the document gives them.
const std::unordered_map<std::string, std::string>& namespace_prefixes() {
    // Keys must be in lower case, because known_prefix lowers an address before the lookup and a
    // key with a capital would not be found. An empty prefix is an answer of its own: the
    // namespace is known and its names stand bare.
    static const std::unordered_map<std::string, std::string> map = {
        {"http://backend.userland.com/rss", ""},
        {"http://blogs.law.harvard.edu/tech/rss", ""},
        {"http://purl.org/rss/1.0/", ""},
        {"http://my.netscape.com/rdf/simple/0.9/", ""},
        {"http://example.com/newformat#", ""},
        {"http://example.com/necho", ""},
        {"http://purl.org/echo/", ""},
        {"uri/of/echo/namespace#", ""},
        {"http://purl.org/pie/", ""},
        {"http://purl.org/atom/ns#", ""},
        {"http://www.w3.org/2005/atom", ""},
        {"http://purl.org/rss/1.0/modules/rss091#", ""},
        {"http://webns.net/mvcb/", "admin"},
        {"http://purl.org/rss/1.0/modules/aggregation/", "ag"},
        {"http://purl.org/rss/1.0/modules/annotate/", "annotate"},
        {"http://media.tangent.org/rss/1.0/", "audio"},
        {"http://backend.userland.com/blogchannelmodule", "blogchannel"},
        {"http://creativecommons.org/ns#license", "cc"},
        {"http://web.resource.org/cc/", "cc"},
        {"http://cyber.law.harvard.edu/rss/creativecommonsrssmodule.html", "creativecommons"},
        {"http://backend.userland.com/creativecommonsrssmodule", "creativecommons"},
        {"http://purl.org/rss/1.0/modules/company", "co"},
        {"http://purl.org/rss/1.0/modules/content/", "content"},
        {"http://my.theinfo.org/changed/1.0/rss/", "cp"},
        {"http://purl.org/dc/elements/1.1/", "dc"},
        {"http://purl.org/dc/terms/", "dcterms"},
        {"http://purl.org/rss/1.0/modules/email/", "email"},
        {"http://purl.org/rss/1.0/modules/event/", "ev"},
        {"http://rssnamespace.org/feedburner/ext/1.0", "feedburner"},
        {"http://freshmeat.net/rss/fm/", "fm"},
        {"http://xmlns.com/foaf/0.1/", "foaf"},
        {"http://www.w3.org/2003/01/geo/wgs84_pos#", "geo"},
        {"http://www.georss.org/georss", "georss"},
        {"http://www.opengis.net/gml", "gml"},
        {"http://postneo.com/icbm/", "icbm"},
        {"http://purl.org/rss/1.0/modules/image/", "image"},
        {"http://www.itunes.com/dtds/podcast-1.0.dtd", "itunes"},
        {"http://example.com/dtds/podcast-1.0.dtd", "itunes"},
        {"http://purl.org/rss/1.0/modules/link/", "l"},
        {"http://search.yahoo.com/mrss", "media"},
        {"http://search.yahoo.com/mrss/", "media"},
        {"http://madskills.com/public/xml/rss/module/pingback/", "pingback"},
        {"https://podcastindex.org/namespace/1.0", "podcast"},
        {"http://prismstandard.org/namespaces/1.2/basic/", "prism"},
        {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf"},
        {"http://www.w3.org/2000/01/rdf-schema#", "rdfs"},
        {"http://purl.org/rss/1.0/modules/reference/", "ref"},
        {"http://purl.org/rss/1.0/modules/richequiv/", "reqv"},
        {"http://purl.org/rss/1.0/modules/search/", "search"},
        {"http://purl.org/rss/1.0/modules/slash/", "slash"},
        {"http://schemas.xmlsoap.org/soap/envelope/", "soap"},
        {"http://purl.org/rss/1.0/modules/servicestatus/", "ss"},
        {"http://hacks.benhammersley.com/rss/streaming/", "str"},
        {"http://purl.org/rss/1.0/modules/subscription/", "sub"},
        {"http://purl.org/rss/1.0/modules/syndication/", "sy"},
        {"http://schemas.pocketsoap.com/rss/mydescmodule/", "szf"},
        {"http://purl.org/rss/1.0/modules/taxonomy/", "taxo"},
        {"http://purl.org/rss/1.0/modules/threading/", "thr"},
        {"http://purl.org/rss/1.0/modules/textinput/", "ti"},
        {"http://madskills.com/public/xml/rss/module/trackback/", "trackback"},
        {"http://wellformedweb.org/commentapi/", "wfw"},
        {"http://purl.org/rss/1.0/modules/wiki/", "wiki"},
        {"http://www.w3.org/1999/xhtml", "xhtml"},
        {"http://www.w3.org/1999/xlink", "xlink"},
        {"http://www.w3.org/xml/1998/namespace", "xml"},
        {"http://podlove.org/simple-chapters", "psc"},
    };
    return map;
}

// libxml2 uses null for a missing prefix or identifier, and both helpers read that as empty text.
// str makes a copy; str_view points into the tree and is good only while the node's text stays as
// it is.
std::string str(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }
std::string_view str_view(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Known namespaces: their fixed prefix; others: nothing.
std::optional<std::string> known_prefix(const xmlChar* href) {
    // The substring test takes in addresses with something after "rss", such as a version suffix,
    // which the exact lookup below would miss. They count as core RSS, so their elements get bare
    // names.
    std::string uri = text::to_lower_ascii(str(href));
    if (uri.find("backend.userland.com/rss") != std::string::npos) return "";
    auto it = namespace_prefixes().find(uri);
    // No value is not the same as an empty prefix. prefix_of answers no value with the document's
    // own prefix, and attr then lets the attribute match by its bare name.
    if (it == namespace_prefixes().end()) return std::nullopt;
    return it->second;
}
std::optional<std::string> known_prefix(xmlNsPtr ns) { return known_prefix(ns->href); }

// Of a namespace given by its address and the prefix the document uses for it (none: no namespace).
std::string prefix_of(const xmlChar* href, const xmlChar* prefix) {
    // A known address wins over the prefix in the document, so a feed that binds the iTunes
    // namespace to "pod" still yields "itunes_..." names. An unknown default namespace has a null
    // prefix and gives an empty one, as if the element had no namespace.
    if (!href) return {};
    if (auto known = known_prefix(href)) return *known;
    return text::to_lower_ascii(str(prefix));
}

std::string prefix_of(xmlNsPtr ns) { return ns ? prefix_of(ns->href, ns->prefix) : std::string(); }

// "title", "dc_creator", "itunes_episodetype", ...
std::string name_of(const xmlChar* local_name, const xmlChar* href, const xmlChar* prefix) {
    // The local part is lowered too, so pubDate becomes "pubdate" and dc:Creator becomes
    // "dc_creator". The keys in kinds() and the names compared throughout the reader have to be
    // written in this form.
    std::string local = text::to_lower_ascii(str(local_name));
    std::string ns_prefix = prefix_of(href, prefix);
    return ns_prefix.empty() ? local : ns_prefix + "_" + local;
}

std::string name_of(xmlNodePtr el) {
    return el->ns ? name_of(el->name, el->ns->href, el->ns->prefix) : name_of(el->name, nullptr, nullptr);
}

// Names of the roots read as feeds.
bool feed_root(const std::string& root_name) {
    // "rdf_rdf" is what name_of makes of the element rdf:RDF. A bare channel with no rss element
    // around it is accepted as well.
    return root_name == "rss" || root_name == "rdf_rdf" || root_name == "feed" || root_name == "channel";
}

// Roots whose "channel" children hold entries as well as the root itself.
bool root_of_channels(const std::string& root_name) { return root_name == "rss" || root_name == "rdf_rdf"; }

// "href", "xml:base", "rdf:resource", ...
std::string attr_key(xmlAttrPtr a) {
    // Attributes join prefix and name with a colon, where name_of uses an underscore for elements.
    // An attribute without a prefix has no namespace in XML, whatever the element's default one
    // is, so it keeps its bare name.
    std::string local = text::to_lower_ascii(str(a->name));
    std::string prefix = prefix_of(a->ns);
    return prefix.empty() ? local : prefix + ":" + local;
}

// Null is accepted and gives false, so a caller may pass a parent or sibling pointer without
// testing it first.
bool element(xmlNodePtr n) { return n && n->type == XML_ELEMENT_NODE; }

bool has_element_children(xmlNodePtr el) {
    for (xmlNodePtr c = el->children; c; c = c->next)
        if (element(c)) return true;
    return false;
}

// Expands the short type names found in feeds. Anything else passes through in lower case, an
// empty type included, and the comparisons in read_construct rely on that lowering.
std::string map_content_type(std::string_view type) {
    std::string t = text::to_lower_ascii(type);
    if (t == "text" || t == "plain") return "text/plain";
    if (t == "html") return "text/html";
    if (t == "xhtml") return std::string(xhtml_type);
    return t;
}

// Expects a type already passed through map_content_type: "html" or "Text/HTML" would give false
// here. names_html is the one for raw attribute values.
bool is_html(std::string_view type) { return type == "text/html" || type == xhtml_type; }

// is_html(map_content_type(type)), without making the mapped type.
bool names_html(std::string_view type) {
    for (std::string_view html : {"html"sv, "text/html"sv, "xhtml"sv, xhtml_type})
        if (text::equals_ignoring_ascii_case(type, html)) return true;
    return false;
}


// Makes sure there is a list to append to: a missing field, or one holding another kind of value,
// becomes an empty array. read_link keeps the returned reference while it sets another field, so
// record must keep references valid through an insertion.
ordered_json& array_at(record& fields, std::string_view key) {
    ordered_json& v = fields[key];
    if (!v.is_array()) v = ordered_json::array();
    return v;
}

ordered_json& object_at(record& fields, std::string_view key) {
    ordered_json& v = fields[key];
    if (!v.is_object()) v = ordered_json::object();
    return v;
}

// An empty object with room for a few fields: growing one field at a time costs an
// allocation each time, and links and tags are made thousands of times per feed.
ordered_json object_for(std::size_t fields) {
    // In ordered_json an object is stored as a vector of pairs, which is why it has a reserve to
    // call.
    ordered_json object = ordered_json::object();
    object.get_ref<ordered_json::object_t&>().reserve(fields);
    return object;
}

// Compared in place: comparing with a JSON value would first make one of the text.
bool text_field_is(const ordered_json& object, const char* key, std::string_view expected) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

ordered_json or_null(std::optional<std::string_view> s) { return s ? ordered_json(*s) : ordered_json(nullptr); }

bool empty_or_null(const ordered_json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

// Whole numbers as a strict int() reads them; anything else is 0.
int to_int(std::string_view s) {
    // from_chars accepts a minus sign but no plus, hence the plus is taken off first. The end
    // check refuses trailing text: " 88 " gives 88 and "88px" gives 0, as does a number too large
    // for int.
    s = text::trim_blanks(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

// The first e-mail address in a "name (address)" style text, as the library's pattern finds it.
std::optional<std::pair<size_t, size_t>> find_email(std::string_view s) {
    // The cast to unsigned char is needed because isalnum has undefined behaviour for negative
    // values, which bytes of UTF-8 text have where char is signed.
    auto local_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '+'; };
    auto label_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    // Tries each '@' in turn. One with no local part before it, or with no dotted name after it,
    // is passed over and the search goes on behind it.
    for (size_t at = s.find('@'); at != std::string_view::npos; at = s.find('@', at + 1)) {
        size_t start = at;
        while (start > 0 && local_char(s[start - 1])) --start;
        if (start == at) continue;
        // One or more "label." then a top-level part of 2-4 letters or 1-3 digits.
        size_t p = at + 1, last_dot_end = 0;
        while (true) {
            size_t q = p;
            while (q < s.size() && label_char(s[q])) ++q;
            if (q == p || q >= s.size() || s[q] != '.') break;
            p = q + 1;
            last_dot_end = p;
        }
        if (!last_dot_end) continue;
        // Greedy labels; the top-level part is the start of what follows the last dot.
        for (size_t tld_start = last_dot_end; tld_start > at + 1;) {
            size_t letters = 0, digits = 0;
            while (tld_start + letters < s.size() && letters < 4 && std::isalpha(static_cast<unsigned char>(s[tld_start + letters]))) ++letters;
            while (tld_start + digits < s.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(s[tld_start + digits]))) ++digits;
            // Letters are preferred to digits. Zero can stand for "no match" because a real end
            // lies behind the '@' and so is greater than zero.
            size_t end = letters >= 2 ? tld_start + letters : digits >= 1 ? tld_start + digits : 0;
            if (end) {
                // A mail subject directly behind the address is counted as part of it up to the
                // next blank. "?subject=" with nothing after it is left out.
                if (s.substr(end, 9) == "?subject=") {
                    size_t e = end + 9;
                    while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e]))) ++e;
                    if (e > end + 9) end = e;
                }
                return std::pair(start, end);
            }
            // Give back one label and try the text after the dot before it.
            size_t prev = s.rfind('.', tld_start - 2);
            if (prev == std::string_view::npos || prev <= at) break;
            tld_start = prev + 1;
        }
    }
    return std::nullopt;
}

// Copies rather than replacing in place, which would move the rest of s for each match.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // `from` must not be empty, or the search would find it at the same place for ever. Text that
    // was put in is not searched again.
    std::string out;
    size_t copied = 0;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, copied)) {
        out.append(s, copied, at - copied);
        out += to;
        copied = at + from.size();
    }
    // Any match moves `copied` past zero, since `from` has a length, so zero means nothing was
    // found and s is left untouched.
    if (copied == 0) return;
    out.append(s, copied);
    s = std::move(out);
}

// {"name", "email"} of a free-text author such as "me@example.com (Me)".
ordered_json split_person(std::string_view given) {
    ordered_json detail = ordered_json::object();
    const auto m = find_email(given);
    // Without an address the whole text is the name. An empty text gives an empty object, with
    // neither field.
    if (!m) {
        if (!given.empty()) detail["name"] = given;
        return detail;
    }
    std::string text(given);
    const std::string email = text.substr(m->first, m->second - m->first);
    replace_all(text, email, "");
    replace_all(text, "()", "");
    replace_all(text, "<>", "");
    replace_all(text, "&lt;&gt;", "");
    std::string_view t = text::trim_blanks(text);
    if (!t.empty() && t.front() == '(') t.remove_prefix(1);
    if (!t.empty() && t.back() == ')') t.remove_suffix(1);
    // Trimmed a second time because blanks may have stood inside the brackets, as in "( Me )".
    t = text::trim_blanks(t);
    if (!t.empty()) detail["name"] = t;
    if (!email.empty()) detail["email"] = email;
    return detail;
}

// Undoes "?a=1&amp;b=2" style double escaping that broken feeds put in link texts.
std::string unmangle_query(std::string s) {
    if (s.find('&') == std::string::npos) return s;
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] != '&') continue;
        size_t j = i + 1;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
        // A run of letters, digits and underscores between '&' and ';' is kept together with its
        // '&', and the semicolon is dropped: "?a=1&b;=2" becomes "?a=1&b=2". An '&' without such a
        // run stays as it is.
        if (j > i + 1 && j < s.size() && s[j] == ';') {
            out.append(s, i + 1, j - i - 1);
            i = j;
        }
    }
    return out;
}

// Some feeds say url= where href= is meant.
void url_as_href(ordered_json& link) {
    auto url = link.find("url");
    if (url == link.end()) return;
    ordered_json value = std::move(*url);  // copied out: inserting "href" may move the entries
    link.erase("url");
    // An href given by the document wins; the url field is gone either way.
    if (!link.contains("href")) link["href"] = std::move(value);
}

// The rules read_element chooses between. Several element names may share one, so a rule stands
// for a way of reading and not for a single tag.
enum class kind {
    title, subtitle, info, rights, description, summary, content, content_html, content_xhtml,
    link, id, author, contributor, dc_contributor, publisher, itunes_owner,
    updated, published, created, expired, language, generator, generator_agent,
    image, textinput, cloud, category, itunes_category, itunes_keywords, enclosure, source,
    itunes_image, itunes_block, itunes_explicit, license_text, license_resource,
    entry, podcast_text, podcast_record, podcast_records, ignored,
};

// Maps names as name_of builds them to rules. Names missing here go to read_generic. A new rule
// needs a case in read_element, and a field it fills belongs in field_with_rule as well.
const std::unordered_map<std::string_view, kind>& kinds() {
    static const std::unordered_map<std::string_view, kind> map = {
        {"title", kind::title}, {"dc_title", kind::title},
        {"subtitle", kind::subtitle}, {"tagline", kind::subtitle}, {"itunes_subtitle", kind::subtitle},
        {"info", kind::info},
        {"rights", kind::rights}, {"copyright", kind::rights}, {"dc_rights", kind::rights},
        {"description", kind::description}, {"dc_description", kind::description},
        {"summary", kind::summary}, {"itunes_summary", kind::summary},
        {"content", kind::content},
        {"content_encoded", kind::content_html}, {"fullitem", kind::content_html},
        {"body", kind::content_xhtml}, {"xhtml_body", kind::content_xhtml},
        {"link", kind::link},
        {"id", kind::id}, {"guid", kind::id},
        {"author", kind::author}, {"managingeditor", kind::author}, {"dc_author", kind::author},
        {"dc_creator", kind::author}, {"itunes_author", kind::author},
        {"contributor", kind::contributor}, {"dc_contributor", kind::dc_contributor},
        {"dc_publisher", kind::publisher}, {"webmaster", kind::publisher},
        {"itunes_owner", kind::itunes_owner},
        {"updated", kind::updated}, {"modified", kind::updated}, {"dc_date", kind::updated},
        {"dcterms_modified", kind::updated}, {"lastbuilddate", kind::updated},
        {"published", kind::published}, {"issued", kind::published}, {"pubdate", kind::published},
        {"dcterms_issued", kind::published},
        {"created", kind::created}, {"dcterms_created", kind::created},
        {"expirationdate", kind::expired}, {"expired", kind::expired},
        {"language", kind::language}, {"dc_language", kind::language},
        {"generator", kind::generator}, {"admin_generatoragent", kind::generator_agent},
        {"image", kind::image},
        {"textinput", kind::textinput},
        {"cloud", kind::cloud},
        {"category", kind::category}, {"dc_subject", kind::category},
        {"itunes_category", kind::itunes_category}, {"itunes_keywords", kind::itunes_keywords},
        {"enclosure", kind::enclosure},
        {"source", kind::source},
        {"itunes_image", kind::itunes_image}, {"itunes_link", kind::itunes_image},
        {"itunes_block", kind::itunes_block}, {"itunes_explicit", kind::itunes_explicit},
        {"creativecommons_license", kind::license_text}, {"cc_license", kind::license_resource},
        {"item", kind::entry}, {"entry", kind::entry},
        {"podcast_season", kind::podcast_text}, {"podcast_episode", kind::podcast_text},
        {"podcast_chapters", kind::podcast_record}, {"podcast_locked", kind::podcast_record},
        {"podcast_transcript", kind::podcast_records}, {"podcast_funding", kind::podcast_records},
        {"podcast_person", kind::podcast_records},
        {"items", kind::ignored},
    };
    return map;
}

// Fields that the rules above fill. Elements without a rule never write them, so that each
// keeps the one type its rule gives it ("links" a list, "guidislink" a flag, "title" text).
bool field_with_rule(std::string_view key) {
    // These are names of fields, not of elements: "tags" and "authors" have no entry in kinds(),
    // yet rules build them. Without this check an element that happens to be called "tags" could
    // put plain text where a list belongs.
    static const std::unordered_set<std::string_view> keys = {
        "title", "subtitle", "info", "rights", "summary", "content", "link", "links", "id", "guidislink",
        "author", "authors", "contributors", "publisher", "updated", "published", "created", "expired",
        "language", "generator", "image", "textinput", "cloud", "tags", "enclosures", "source",
        "itunes_block", "itunes_explicit", "podcast_season", "podcast_episode", "podcast_chapters",
        "podcast_locked", "podcast_transcript", "podcast_funding", "podcast_person"};
    return keys.contains(key);
}

// Simple fields whose text is an address to resolve.
bool holds_address(std::string_view key) {
    static constexpr std::array<std::string_view, 10> keys = {"comments", "docs",    "href",        "icon",           "logo",
                                                              "url",      "wfw_comment", "wfw_commentrss", "newlocation", "link"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Expects the tag in lower case. serialize_element closes these tags at once and writes no end tag
// for them.
bool void_element(std::string_view tag) {
    static constexpr std::array<std::string_view, 19> tags = {"area", "base",  "basefont", "br",     "col",   "command", "embed",
                                                              "frame", "hr",   "img",      "input",  "isindex", "keygen", "link",
                                                              "meta", "param", "source",   "track",  "wbr"};
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The same element can mean different things by place. Entries, image and textinput are read at
// feed level alone, source inside an entry alone, and a description is an entry's summary but a
// subtitle elsewhere.
enum class level { feed, entry, source };

// Where fields go while the children of a channel, entry or entry source are read.
struct target {
    // Borrowed, so the record has to outlive the target.
    record& fields;
    level where;
    bool has_content = false;  // a content element came before (decides where a second summary goes)
    // tag_identity of each tag in fields["tags"], kept once there are many (a hostile item may
    // carry tens of thousands); a few tags are compared one by one.
    std::unordered_multiset<std::string> tags_held = {};
};

constexpr std::size_t tags_compared_one_by_one = 16;

// One text per distinct tag, so that a repeat is found without comparing it with every tag.
std::string tag_identity(const ordered_json& tag) {
    // A present part is written with its length in front and a missing one as '-': term "ab", no
    // scheme and an empty label give "2:ab-0:". The lengths keep different splits of the same
    // characters apart, and null stays distinct from empty, as in a comparison of the JSON values.
    std::string id;
    for (const char* part : {"term", "scheme", "label"}) {
        auto v = tag.find(part);
        if (v == tag.end() || !v->is_string()) {
            id += '-';
            continue;
        }
        const auto& s = v->get_ref<const std::string&>();
        id += std::to_string(s.size()) + ':' + s;
    }
    return id;
}

bool holds_tag(target& t, const ordered_json& tags, const ordered_json& tag) {
    if (tags.size() < tags_compared_one_by_one) return std::find(tags.begin(), tags.end(), tag) != tags.end();
    // Built on the first lookup that finds 16 or more tags. From then on a non-empty index means
    // it is in use, and add_tag and name_last_tag must update it with every change, or repeats
    // would be missed.
    if (t.tags_held.empty())
        for (const auto& held : tags) t.tags_held.insert(tag_identity(held));
    return t.tags_held.contains(tag_identity(tag));
}

// As the library adds tags: none that is blank in all its parts, none twice.
void add_tag(target& t, std::optional<std::string_view> term, std::optional<std::string_view> scheme,
             std::optional<std::string_view> label) {
    auto blank = [](std::optional<std::string_view> s) { return !s || s->empty(); };
    // A category with neither attributes nor text ends here, before array_at could create an empty
    // "tags" field.
    if (blank(term) && blank(scheme) && blank(label)) return;
    ordered_json tag = object_for(3);
    auto& fields = tag.get_ref<ordered_json::object_t&>();  // three new fields: no search for them
    fields.emplace_back("term", or_null(term));
    fields.emplace_back("scheme", or_null(scheme));
    fields.emplace_back("label", or_null(label));
    ordered_json& tags = array_at(t.fields, "tags");
    if (holds_tag(t, tags, tag)) return;
    // holds_tag may have built the index just now from the tags already stored. The new one is not
    // among them and has to be entered separately.
    if (!t.tags_held.empty()) t.tags_held.insert(tag_identity(tag));
    // Room for the few tags most items carry, instead of growing one at a time.
    if (tags.empty()) tags.get_ref<ordered_json::array_t&>().reserve(4);
    tags.push_back(std::move(tag));
}

// The text of a category names the last tag when that has no term yet, as the library does.
bool name_last_tag(target& t, const std::string& term) {
    ordered_json& tags = array_at(t.fields, "tags");
    // A last tag that already has a term is left alone, and the false answer tells read_category
    // to add a tag of its own for the text.
    if (tags.empty() || !empty_or_null(tags.back()["term"])) return false;
    const bool indexed = !t.tags_held.empty();
    // The identity contains the term, so the old one has to leave the index before the term
    // changes. A single copy is erased: naming a tag can make it equal to another, which is why
    // the index is a multiset and why the other copy must remain.
    if (indexed)
        if (auto held = t.tags_held.find(tag_identity(tags.back())); held != t.tags_held.end()) t.tags_held.erase(held);
    tags.back()["term"] = term;
    if (indexed) t.tags_held.insert(tag_identity(tags.back()));
    return true;
}

// Enclosures are also offered on their own, as links without their "rel".
void add_enclosures(record& entry) {
    // Works on the finished "links" list, so it has to run after the entry's children are read.
    // The enclosures are copied, since "links" keeps them too, and an entry without any gets no
    // "enclosures" field.
    const ordered_json* links = entry.find("links");
    if (!links) return;
    ordered_json enclosures = ordered_json::array();
    for (const auto& link : *links) {
        if (!text_field_is(link, "rel", "enclosure")) continue;
        ordered_json e = link;
        e.erase("rel");
        enclosures.push_back(std::move(e));
    }
    if (!enclosures.empty()) entry["enclosures"] = std::move(enclosures);
}

// Result of read_construct: the finished text, and its content type in the mapped lower-case form
// that is_html expects.
struct construct {
    std::string value;
    std::string type;
};

enum class role { author, contributor, publisher };

// Borrows the document and does not free it. names_ is keyed by pointers into the tree, so the
// tree must stay alive and unchanged during the read. The budget is used up and the entries are
// moved out along the way, so a reader serves one read.
class reader {
public:
    reader(xmlDocPtr doc, size_t entity_budget) : doc_(doc), entity_budget_(entity_budget) {}

    reading read(const std::string& base_url) {
        reading out;
        xmlNodePtr root = xmlDocGetRootElement(doc_);
        if (!root) return out;
        const std::string root_name = name_of(root);
        // A document without a root, or with a root that is no feed, gives back the reading just
        // as it was constructed.
        if (!feed_root(root_name)) return out;
        version_ = detect_version(root, root_name);
        record feed;
        // Stored before the children are read, so that a language element in the channel replaces
        // it. "en_US" becomes "en-US".
        if (auto lang = attr(root, "xml:lang"); lang && !lang->empty()) {
            std::replace(lang->begin(), lang->end(), '_', '-');
            feed["language"] = *lang;
        }
        target t{feed, level::feed};
        std::string own_base;
        const std::string base = base_of(root, base_url, own_base);
        if (!root_of_channels(root_name)) {
            read_children(root, t, base);
        } else {
            // In RSS 1.0 the items stand beside the channel, not inside it. Children of the
            // channel and its siblings therefore go to the same target, and an item is found in
            // either place.
            for (xmlNodePtr c = root->children; c; c = c->next) {
                if (!element(c)) continue;
                std::string own;
                if (named(c).text == "channel") read_children(c, t, base_of(c, base, own));
                else read_element(c, t, base_of(c, base, own));
            }
        }
        out.version = version_;
        out.feed = feed.take();
        out.entries = std::move(entries_);
        // Running out of budget does not fail the read: the feed and entries gathered so far are
        // still returned, lacking the text that was cut.
        if (entities_cut_) out.problem = "entity expansion limit reached";
        return out;
    }

private:
    // An element's field name and the rule that reads it (none for elements without one).
    struct element_name {
        std::string text;
        std::optional<kind> rule;
    };
    struct node_name_hash {
        // Hashes the two addresses, not the texts behind them. Equal names at different addresses
        // just take two places in the map.
        size_t operator()(const std::pair<const xmlChar*, xmlNsPtr>& key) const {
            return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
        }
    };

    xmlDocPtr doc_;
    // Bytes that entity replacements may still add to the whole document, element text and
    // attribute values together. Expanding a reference costs one as well, so entities without text
    // of their own cannot be expanded without end.
    size_t entity_budget_;
    // libxml2 keeps one copy of each name in a document, so a name and its namespace
    // found once need not be lowered, joined and looked up again for the next element.
    std::unordered_map<std::pair<const xmlChar*, xmlNsPtr>, element_name, node_name_hash> names_;
    bool entities_cut_ = false;
    std::string version_;
    std::vector<ordered_json> entries_;
    record entry_fields_;

    std::string detect_version(xmlNodePtr root, const std::string& root_name) {
        std::string v = version_from_namespaces(root);
        if (root_name == "rss") {
            if (netscape_doctype()) return "rss091n";
            // An rss root often declares the Atom namespace for its atom:link, so "atom10" is
            // passed over here and the version attribute decides: "2.0" gives "rss20", an unlisted
            // "1.5" plain "rss".
            if (v.starts_with("rss")) return v;
            const std::string declared = attr(root, "version").value_or("");
            if (declared == "0.91") return "rss091u";
            if (declared == "0.92") return "rss092";
            if (declared == "0.93") return "rss093";
            if (declared == "0.94") return "rss094";
            return declared.starts_with("2.") ? "rss20" : "rss";
        }
        // The 2005 Atom namespace has already given "atom10" by now. The version attribute serves
        // feeds whose namespaces named no format; without a known number the answer is "atom".
        if (root_name == "feed" && v.empty()) {
            const std::string declared = attr(root, "version").value_or("");
            if (declared == "0.1") return "atom01";
            if (declared == "0.2") return "atom02";
            if (declared == "0.3") return "atom03";
            return "atom";
        }
        // For an RDF or bare channel root the namespaces alone decide, and the result may be
        // empty.
        return v;
    }

    // The first namespace declaration that names a format, on the root or its children.
    static std::string version_from_namespaces(xmlNodePtr root) {
        // nsDef lists the declarations written on this very element. The addresses are lowered
        // before comparing because the Atom one is spelled with a capital, and the RSS 0.90
        // address counts only as the default namespace.
        auto from = [](xmlNodePtr el) -> std::string {
            for (xmlNsPtr ns = el->nsDef; ns; ns = ns->next) {
                const std::string uri = text::to_lower_ascii(str(ns->href));
                if (!ns->prefix && uri == "http://my.netscape.com/rdf/simple/0.9/") return "rss090";
                if (uri == "http://purl.org/rss/1.0/") return "rss10";
                if (uri == "http://www.w3.org/2005/atom") return "atom10";
            }
            return {};
        };
        // The root's own declarations come first, then those of its direct children in document
        // order. Deeper elements are not searched.
        if (auto v = from(root); !v.empty()) return v;
        for (xmlNodePtr c = root->children; c; c = c->next)
            if (element(c))
                if (auto v = from(c); !v.empty()) return v;
        return {};
    }

    bool netscape_doctype() const {
        xmlDtdPtr dtd = xmlGetIntSubset(doc_);
        if (!dtd) return false;
        return text::to_lower_ascii(str(dtd->ExternalID) + " " + str(dtd->SystemID)).find("netscape") != std::string::npos;
    }

    const element_name& named(xmlNodePtr el) {
        // The returned reference outlives later calls, because an unordered_map does not move its
        // elements when it grows. read_element depends on this: it holds the name while reading
        // children, which adds more names.
        auto [it, added] = names_.try_emplace({el->name, el->ns});
        if (added) {
            it->second.text = name_of(el);
            if (auto found = kinds().find(it->second.text); found != kinds().end()) it->second.rule = found->second;
        }
        return it->second;
    }

    // --- text ---

    // Text of a node list; elements count only inside entity replacements (depth > 0).
    void append_text(xmlNodePtr n, std::string& out, int depth) {
        for (; n; n = n->next) {
            switch (n->type) {
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    charge(out, str_view(n->content), depth);
                    break;
                case XML_ENTITY_REF_NODE:
                    append_entity(n, out, depth);
                    break;
                case XML_ELEMENT_NODE:
                    // At depth 0 child elements are skipped with all their text, so
                    // <title>a<b>c</b>d</title> reads as "ad". Inside an entity their text is
                    // taken.
                    if (depth > 0) append_text(n->children, out, depth);
                    break;
                default:
                    break;
            }
        }
    }

    // Text that entity references add is counted against the budget.
    void charge(std::string& out, std::string_view text, int depth) {
        if (depth > 0) {
            // A piece that does not fit is dropped whole and not cut in the middle, so no UTF-8
            // sequence is split. Text written directly in the document has depth 0 and costs
            // nothing.
            if (text.size() > entity_budget_) {
                entities_cut_ = true;
                return;
            }
            entity_budget_ -= text.size();
        }
        append_demoronized(out, text);
    }

    // Declared entities are expanded here, within a budget, since the parser keeps them
    // as references (it is never asked to substitute entities itself).
    void append_entity(xmlNodePtr ref, std::string& out, int depth) {
        xmlEntityPtr ent = xmlGetDocEntity(doc_, ref->name);
        // Undeclared and external entities add no text; only those whose replacement is given in
        // the document itself are expanded.
        if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY) return;
        // The depth limit ends an entity that refers to itself after eight nested expansions, and
        // the budget ends entities that multiply in breadth. Testing for zero here also keeps the
        // unsigned decrement below from wrapping.
        if (depth >= 8 || entity_budget_ == 0) {
            entities_cut_ = true;
            return;
        }
        --entity_budget_;
        append_text(ent->children, out, depth + 1);
    }

    // Blanks at either end are kept; text() is the trimmed form. Neither includes the text of
    // child elements.
    std::string raw_text(xmlNodePtr el) {
        std::string s;
        append_text(el->children, s, 0);
        return s;
    }

    std::string text(xmlNodePtr el) {
        std::string s = raw_text(el);
        text::trim_blanks_in_place(s);
        return s;
    }

    std::string attr_value(xmlAttrPtr a) {
        std::string s;
        append_text(a->children, s, 0);
        return s;
    }

    // key is "name" or "prefix:name" as attr_key gives it; attributes of unknown
    // namespaces also answer to their bare name.
    std::optional<std::string> attr(xmlNodePtr el, std::string_view key) {
        if (!el->properties) return std::nullopt;  // most elements
        const auto colon = key.find(':');
        const std::string_view local = colon == std::string_view::npos ? key : key.substr(colon + 1);
        for (xmlAttrPtr a = el->properties; a; a = a->next) {
            // Cheap test first: most attributes differ here.
            if (!text::equals_ignoring_ascii_case(str_view(a->name), local)) continue;
            // The key must be in lower case, as attr_key makes it: isPermaLink is asked for as
            // "ispermalink". An attribute in a known namespace does not answer to its bare name,
            // so "xlink:href" is not taken for "href", while one under an unknown prefix is. The
            // first match in the document wins.
            if (attr_key(a) == key || (a->ns && !known_prefix(a->ns) && colon == std::string_view::npos)) return attr_value(a);
        }
        return std::nullopt;
    }

    ordered_json attributes_of(xmlNodePtr el) {
        ordered_json out = ordered_json::object();
        // Names are lowered and prefixed first, so two attributes that end up with the same key
        // leave the value of the later one.
        for (xmlAttrPtr a = el->properties; a; a = a->next) out[attr_key(a)] = attr_value(a);
        return out;
    }

    // The base address of el's content: its own xml:base resolved against the parent's
    // (kept in `own`), or the parent's itself, which most elements use, without a copy.
    const std::string& base_of(xmlNodePtr el, const std::string& parent, std::string& own) {
        // The result refers to `parent` or to `own`, so both must live for as long as it is used.
        // That is why callers declare a fresh string for each child. A plain "base" attribute
        // serves when xml:base is missing.
        auto given = attr(el, "xml:base");
        if (!given) given = attr(el, "base");
        if (!given) return parent;
        own = parent.empty() ? join_uri(parent, *given) : join_uri_safely(parent, *given);
        // If joining gives nothing, the parent's address stays in force, so one bad attribute does
        // not strip the base from everything below it.
        return !parent.empty() && own.empty() ? parent : own;
    }

    // --- inline markup ---

    void serialize(xmlNodePtr n, std::string& out) {
        for (; n; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_ENTITY_REF_NODE) {
                // The text is gathered unescaped and escaped as a whole, so characters that came
                // from an entity cannot turn into markup. Elements inside an entity are reduced to
                // their text. Comments and processing instructions are left out.
                std::string t;
                if (n->type == XML_ENTITY_REF_NODE) append_entity(n, t, 0);
                else append_demoronized(t, str_view(n->content));
                out += xml_escape(t);
            } else if (element(n)) {
                serialize_element(n, out);
            }
        }
    }

    // Names keep the document's case; attributes come sorted, and inline SVG and MathML
    // keep the namespace declarations they need to stand alone.
    void serialize_element(xmlNodePtr el, std::string& out) {
        // el->name carries no prefix, so an element written as xhtml:p comes out as "p".
        const std::string tag = str(el->name);
        std::vector<std::pair<std::string, std::string>> attrs;
        auto add = [&](std::string name, std::string value) {
            for (const auto& a : attrs)
                if (a.first == name) return;
            attrs.emplace_back(std::move(name), std::move(value));
        };
        bool uses_xlink = false;
        for (xmlAttrPtr a = el->properties; a; a = a->next) {
            const std::string prefix = prefix_of(a->ns);
            uses_xlink = uses_xlink || prefix == "xlink";
            add(prefix.empty() ? str(a->name) : prefix + ":" + str(a->name), attr_value(a));
        }
        const std::string uri = el->ns ? str(el->ns->href) : "";
        // The address is compared in its original case here, unlike in known_prefix. Without the
        // declaration the fragment would lose its namespace once it is cut out of the feed.
        if ((tag == "math" && uri == "http://www.w3.org/1998/Math/MathML") || (tag == "svg" && uri == "http://www.w3.org/2000/svg"))
            add("xmlns", uri);
        if (uses_xlink) add("xmlns:xlink", "http://www.w3.org/1999/xlink");
        std::sort(attrs.begin(), attrs.end(), [](const auto& a, const auto& b) { return text::to_lower_ascii(a.first) < text::to_lower_ascii(b.first); });
        out += '<' + tag;
        for (const auto& [k, v] : attrs) out += ' ' + k + "=\"" + xml_escape(v, true) + '"';
        // A void element loses any children it has. Others get an end tag even when empty, because
        // an HTML parser takes "<b />" for an opening tag.
        if (void_element(text::to_lower_ascii(tag))) {
            out += " />";
            return;
        }
        out += '>';
        serialize(el->children, out);
        out += "</" + tag + '>';
    }

    // Atom 1.0 wraps inline XHTML in one div that is not part of the content.
    static xmlNodePtr sole_div(xmlNodePtr el) {
        xmlNodePtr div = nullptr;
        for (xmlNodePtr c = el->children; c; c = c->next) {
            if (element(c)) {
                // A second element, or one that is no div, means there is no wrapper to remove.
                // Text beside the div rules it out too, though blanks and comments do not.
                if (div || text::to_lower_ascii(str(c->name)) != "div") return nullptr;
                div = c;
            } else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && !text::trim_blanks(str(c->content)).empty()) {
                return nullptr;
            }
        }
        return div;
    }

    // A text construct: plain text, escaped HTML, inline XHTML or base64, by its type and mode.
    construct read_construct(xmlNodePtr el, std::string_view default_type, const std::string& base) {
        construct c;
        c.type = map_content_type(attr(el, "type").value_or(std::string(default_type)));
        // Base64 is assumed when the mode says so or when the type is neither text nor XML, such
        // as "image/png". This is just a permission to try: the text is replaced further down only
        // if it decodes and the result is valid UTF-8.
        const bool base64 = attr(el, "mode").value_or("") == "base64" ||
                            !(c.type.starts_with("text/") || c.type.ends_with("+xml") || c.type.ends_with("/xml"));
        if (has_element_children(el)) {
            xmlNodePtr div = sole_div(el);
            if (!c.type.ends_with("xml") && div && !has_element_children(div)) {
                // The parser has already undone the escapes: a div holding "&lt;p&gt;Hi&lt;/p&gt;"
                // gives "<p>Hi</p>", and the type stays what it was.
                c.value = raw_text(div);  // escaped markup wrapped in a div, as TypePad writes it
            } else {
                // Child elements prove that the content is inline markup whatever the type claims,
                // so a "text/plain" title with a <b> in it is read as XHTML.
                if (!c.type.ends_with("xml")) c.type = xhtml_type;
                const bool unwrap = div && version_ == "atom10" && c.type == xhtml_type;
                serialize(unwrap ? div->children : el->children, c.value);
            }
        } else {
            c.value = raw_text(el);
            // XHTML is stored as markup, but the parser has turned "a &lt; b" into "a < b".
            // Escaping restores it, as serialize does for text among elements.
            if (c.type == xhtml_type) c.value = xml_escape(c.value);
        }
        text::trim_blanks_in_place(c.value);
        if (base64)
            if (auto decoded = text::decode_base64_wrapped(c.value); decoded && utf8::valid(*decoded)) c.value = std::move(*decoded);
        // Comes after the decoding, so links in base64 content are resolved as well. Plain text is
        // left alone.
        if (is_html(c.type)) c.value = resolve_links_in_html(std::move(c.value), base);
        return c;
    }

    // --- elements ---

    void read_children(xmlNodePtr parent, target& t, const std::string& base) {
        for (xmlNodePtr c = parent->children; c; c = c->next)
            if (std::string own; element(c)) read_element(c, t, base_of(c, base, own));
    }

    void read_element(xmlNodePtr el, target& t, const std::string& base) {
        // Both names refer into names_, not to copies; see named() for why they survive the
        // recursion.
        const auto& [name, rule] = named(el);
        if (!rule) return read_generic(el, name, t, base, false);
        record& o = t.fields;
        switch (*rule) {
            // Assigned without a check, so where several elements fill one field, such as title
            // and dc_title, the last in the document wins.
            case kind::title: o["title"] = read_construct(el, "text/plain", base).value; break;
            case kind::subtitle: o["subtitle"] = read_construct(el, "text/plain", base).value; break;
            case kind::info: o["info"] = read_construct(el, "text/plain", base).value; break;
            case kind::rights: o["rights"] = read_construct(el, "text/plain", base).value; break;
            case kind::description:
                if (t.where == level::entry) read_summary(el, t, base, "text/html");
                else o["subtitle"] = read_construct(el, "text/html", base).value;
                break;
            case kind::summary:
                if (t.where == level::entry) read_summary(el, t, base, "text/plain");
                else o["summary"] = read_construct(el, "text/plain", base).value;
                break;
            case kind::content: read_content(el, t, base, "text/plain"); break;
            case kind::content_html: read_content(el, t, base, "text/html"); break;
            case kind::content_xhtml: read_content(el, t, base, xhtml_type); break;
            case kind::link: read_link(el, t, base); break;
            case kind::id: read_id(el, t, base); break;
            case kind::author: read_person(el, t, base, role::author); break;
            case kind::contributor: read_person(el, t, base, role::contributor); break;
            case kind::dc_contributor: array_at(o, "contributors").push_back({{"name", text(el)}}); break;
            case kind::publisher:
            case kind::itunes_owner: read_person(el, t, base, role::publisher); break;
            case kind::updated: o["updated"] = text(el); break;
            case kind::published: o["published"] = text(el); break;
            case kind::created: o["created"] = text(el); break;
            case kind::expired: o["expired"] = text(el); break;
            case kind::language: o["language"] = text(el); break;
            case kind::generator: o["generator"] = text(el); break;
            case kind::generator_agent: o["generator"] = attr(el, "rdf:resource").value_or(""); break;
            case kind::image:
                // An image element inside an entry or source is skipped. itunes_image below has no
                // such test and sets "image" at any level.
                if (t.where == level::feed) read_image(el, t, base);
                break;
            case kind::textinput:
                if (t.where == level::feed) read_textinput(el, t, base);
                break;
            case kind::cloud: o["cloud"] = attributes_of(el); break;
            case kind::category: read_category(el, t); break;
            case kind::itunes_category: read_itunes_category(el, t); break;
            case kind::itunes_keywords: {
                const std::string keywords = raw_text(el);
                // Splits at commas and skips empty parts: "news, tech,," gives the tags "news" and
                // "tech". The views point into `keywords`, which has to stay alive through the
                // loop.
                for (std::string_view rest = keywords; !rest.empty();) {
                    auto comma = rest.find(',');
                    std::string_view term = text::trim_blanks(rest.substr(0, comma));
                    if (!term.empty()) add_tag(t, term, itunes_scheme, std::nullopt);
                    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                }
                break;
            }
            case kind::enclosure: read_enclosure(el, t, base); break;
            case kind::source:
                if (t.where == level::entry) read_source(el, t, base);
                break;
            case kind::itunes_image: {
                auto href = attr(el, "href");
                if (!href || href->empty()) href = attr(el, "url");
                // Replaces an image object read earlier. An RSS image element that comes later
                // adds its fields to this one, because object_at keeps an object it finds.
                if (href && !href->empty()) o["image"] = {{"href", join_uri(base, *href)}};
                break;
            }
            case kind::itunes_block: {
                const std::string v = raw_text(el);
                // The untrimmed text must match exactly: "YES" or " yes" counts as 0.
                o["itunes_block"] = v == "yes" || v == "Yes" ? 1 : 0;
                break;
            }
            case kind::itunes_explicit: {
                const std::string v = raw_text(el);
                // Has three outcomes: true, false, and null for an element that is present with a
                // value not listed here. A missing element leaves no field at all.
                if (v == "yes" || v == "true") o["itunes_explicit"] = true;
                else if (v == "no" || v == "false" || v == "clean") o["itunes_explicit"] = false;
                else o["itunes_explicit"] = nullptr;
                break;
            }
            case kind::license_text:
            case kind::license_resource: {
                ordered_json link = {{"rel", "license"}};
                // The Creative Commons module gives the address as text, the cc one in an
                // rdf:resource attribute. With no address the link is still listed, without an
                // href.
                const std::string href = rule == kind::license_text ? text(el) : attr(el, "rdf:resource").value_or("");
                if (!href.empty()) link["href"] = join_uri(base, href);
                array_at(o, "links").push_back(std::move(link));
                break;
            }
            case kind::entry:
                // An item inside an entry or source is ignored. read_entry depends on this, since
                // its one shared record would otherwise be written to by two entries at once.
                if (t.where == level::feed) read_entry(el, base);
                break;
            case kind::podcast_text: o[name] = text(el); break;
            case kind::podcast_record: o[name] = podcast_record(el, base); break;
            case kind::podcast_records: array_at(o, name).push_back(podcast_record(el, base)); break;
            case kind::ignored: break;
        }
    }

    // Elements without a rule of their own: their text under their name, or, when they
    // carry attributes, an object of those. Elements nested in them are read the same
    // way but never replace a field that is already there. None writes a field that a
    // rule fills.
    void read_generic(xmlNodePtr el, const std::string& key, target& t, const std::string& base, bool nested) {
        if (key == "media_title") return read_media_title(el, t, base);
        const ordered_json* existing = t.fields.find(key);
        // Directly below a channel or entry, a repeated element replaces an earlier text but not
        // an object made from attributes. A nested one replaces neither, so a description deep
        // inside a group cannot push out one that stands on its own.
        const bool taken = field_with_rule(key) || (existing && (nested || !existing->is_string()));
        if (!taken) {
            if (el->properties) {
                t.fields[key] = attributes_of(el);
            } else {
                std::string v = text(el);
                // An empty text is stored as it is and not resolved.
                if (!v.empty() && holds_address(key)) resolve_against(base, v);
                t.fields[key] = std::move(v);
            }
        }
        // Nested elements land in the same flat record under their own names, not inside the
        // parent's value. Rules are not applied to them, so an item below an unknown element does
        // not become an entry.
        for (xmlNodePtr c = el->children; c; c = c->next)
            if (std::string own; element(c)) read_generic(c, named(c).text, t, base_of(c, base, own), true);
    }

    // media:title, alone or inside media:group or media:content, names what has no title.
    void read_media_title(xmlNodePtr el, target& t, const std::string& base) {
        // A media title gives way to a title already there, and a plain title element that comes
        // later replaces it in turn.
        if (t.fields.contains("title")) return;
        if (std::string title = read_construct(el, "text/plain", base).value; !title.empty()) t.fields["title"] = std::move(title);
    }

    void read_entry(xmlNodePtr el, const std::string& base) {
        record& entry = entry_fields_;  // entries never nest; one record serves them all
        // Stored before the children, so a guid or id element takes its place. This is the
        // identifier RSS 1.0 items carry.
        if (auto about = attr(el, "rdf:about"); about && !about->empty()) entry["id"] = *about;
        target t{entry, level::entry};
        read_children(el, t, base);
        // Has to come between reading the children, which completes "links", and take(), which
        // hands the fields over.
        add_enclosures(entry);
        entries_.push_back(entry.take());
    }

    // A second summary-like element, before any content, is the content.
    void read_summary(xmlNodePtr el, target& t, const std::string& base, std::string_view default_type) {
        // An entry with description "A" and then itunes_summary "B" ends with summary "A" and
        // content "B". If content_encoded stood between them, has_content would be set and "B"
        // would replace the summary instead.
        if (t.fields.contains("summary") && !t.has_content) return read_content(el, t, base, "text/plain");
        t.fields["summary"] = read_construct(el, default_type, base).value;
    }

    void read_content(xmlNodePtr el, target& t, const std::string& base, std::string_view default_type) {
        t.has_content = true;
        construct c = read_construct(el, default_type, base);
        // Content stands in for a missing summary. It is copied before the next line moves the
        // value away, so the two lines must keep their order. A description that follows still
        // replaces it, since has_content is set by then.
        if ((c.type == "text/plain" || is_html(c.type)) && !t.fields.contains("summary")) t.fields["summary"] = c.value;
        // The first content element wins; later ones are read but not kept.
        if (!t.fields.contains("content")) t.fields["content"] = std::move(c.value);
    }

    void read_link(xmlNodePtr el, target& t, const std::string& base) {
        ordered_json link = object_for(5);
        // Attributes with a namespace are not copied. The others keep their lowered names, so
        // "HREF" also arrives as "href".
        for (xmlAttrPtr a = el->properties; a; a = a->next)
            if (!a->ns) link[attr_key(a)] = attr_value(a);
        url_as_href(link);
        if (!link.contains("rel")) link["rel"] = "alternate";
        // The relation is filled in by the line above, so this default can rely on it: a link to
        // the feed itself is taken as Atom, any other as HTML.
        if (!link.contains("type")) link["type"] = text_field_is(link, "rel", "self") ? "application/atom+xml" : "text/html";
        if (auto href = link.find("href"); href != link.end()) {
            resolve_against(base, href->get_ref<std::string&>());
            // "link" holds the address of an HTML alternate only. Links such as "self" or
            // "enclosure" go to the list without touching it, and of several alternates the last
            // one stays.
            const bool alternate = text_field_is(link, "rel", "alternate") && names_html(link["type"].get_ref<const std::string&>());
            ordered_json& links = array_at(t.fields, "links");  // before "link", as the fields are ordered
            if (alternate) t.fields["link"] = *href;
            links.push_back(std::move(link));
            return;
        }
        // Reached when there is no href: the RSS form, with the address as the element's text.
        std::string value = text(el);
        if (!value.empty()) resolve_against(base, value);
        // Must come before unmangle_query, which drops the semicolon of "&amp;" but keeps its
        // letters.
        if (t.where == level::entry) replace_all(value, "&amp;", "&");
        value = unmangle_query(std::move(value));
        // A text link with another relation (an enclosure, say) must not displace the alternate one.
        const bool names_link = text_field_is(link, "rel", "alternate") || !t.fields.contains("link");
        // Copied when the next line still needs the value, moved otherwise. An empty text leaves
        // the list entry without an href.
        if (!value.empty()) link["href"] = names_link ? value : std::move(value);
        if (names_link) t.fields["link"] = std::move(value);
        array_at(t.fields, "links").push_back(std::move(link));
    }

    // A guid that is a permalink doubles as the entry's link when it has none.
    void read_id(xmlNodePtr el, target& t, const std::string& base) {
        // A missing attribute counts as true, as RSS defines it. The comparison is exact, so any
        // other spelling than "true" means no permalink.
        const bool permalink = attr(el, "ispermalink").value_or("true") == "true";
        std::string value = text(el);
        if (permalink && !value.empty()) resolve_against(base, value);
        // Creates "id" ahead of the two fields below, which fixes their order in the record. The
        // reference is used again after those inserts and must still be valid then. The value
        // moves in last, because "link" may need a copy first.
        ordered_json& id = t.fields["id"];
        // Depends on the order in the document: with a link read before it, the guid is no link.
        // The first guid settles the flag, and a link element that follows replaces "link" but
        // leaves the flag as it is.
        if (!t.fields.contains("guidislink")) t.fields["guidislink"] = permalink && !t.fields.contains("link");
        if (permalink && !t.fields.contains("link")) t.fields["link"] = value;
        id = std::move(value);
    }

    void read_person(xmlNodePtr el, target& t, const std::string& base, role r) {
        ordered_json detail;  // an object once a part is found; most persons are a text alone
        for (xmlNodePtr c = el->children; c; c = c->next) {
            if (!element(c)) continue;
            const std::string& n = named(c).text;
            std::string own;
            if (n == "name" || n == "itunes_name") detail["name"] = text(c);
            else if (n == "email" || n == "itunes_email") detail["email"] = text(c);
            else if (n == "uri" || n == "url" || n == "homepage") detail["href"] = join_uri(base_of(c, base, own), text(c));
        }
        std::string shown;
        // A null value counts as empty, so this holds when no name, email or address element was
        // found. The text is then taken apart by split_person.
        if (detail.empty()) {
            shown = text(el);
            detail = split_person(shown);
        } else {
            const std::string name = detail.value("name", ""), email = detail.value("email", "");
            // With both parts the display text is the name followed by the email in brackets; with
            // one of them, that one alone. A person with just a homepage shows the element's own
            // text.
            shown = !name.empty() && !email.empty() ? name + " (" + email + ")" : !name.empty() ? name : !email.empty() ? email : text(el);
        }
        // An author is kept as text, where the last one wins, and as a record in a list that holds
        // them all. A publisher keeps the text alone, a contributor the record alone.
        switch (r) {
            case role::author:
                t.fields["author"] = std::move(shown);
                array_at(t.fields, "authors").push_back(std::move(detail));
                break;
            case role::publisher: t.fields["publisher"] = std::move(shown); break;
            case role::contributor: array_at(t.fields, "contributors").push_back(std::move(detail)); break;
        }
    }

    // The term comes from the attribute or, failing that, from the text.
    void read_category(xmlNodePtr el, target& t, std::optional<std::string> scheme = std::nullopt,
                       std::optional<std::string> term = std::nullopt) {
        // read_itunes_category passes its own scheme and term; the attributes fill in what is
        // still missing. "domain" is the RSS name for what Atom calls "scheme".
        if (!term) term = attr(el, "term");
        if (!scheme) scheme = attr(el, "scheme");
        if (!scheme) scheme = attr(el, "domain");
        add_tag(t, term, scheme, attr(el, "label"));
        const std::string value = text(el);
        // For <category domain="x">News</category> the tag (null, "x", null) is added first and
        // the text then becomes its term. Without attributes nothing was added, and unless an
        // earlier tag still lacks a term, "News" gets a tag of its own.
        if (!value.empty() && !name_last_tag(t, value)) add_tag(t, value, std::nullopt, std::nullopt);
    }

    void read_itunes_category(xmlNodePtr el, target& t) {
        // Subcategories become tags of their own behind their parent, in document order. The
        // nesting itself is not recorded.
        read_category(el, t, std::string(itunes_scheme), attr(el, "text"));
        for (xmlNodePtr c = el->children; c; c = c->next)
            if (element(c) && named(c).text == "itunes_category") read_itunes_category(c, t);
    }

    void read_enclosure(xmlNodePtr el, target& t, const std::string& base) {
        ordered_json link = object_for(5);
        for (xmlAttrPtr a = el->properties; a; a = a->next)
            if (!a->ns) link[attr_key(a)] = attr_value(a);
        url_as_href(link);
        if (auto href = link.find("href"); href != link.end()) resolve_against(base, href->get_ref<std::string&>());
        // Set after the attributes were copied, so a rel in the document cannot override it.
        // add_enclosures recognises enclosures by this value.
        link["rel"] = "enclosure";
        array_at(t.fields, "links").push_back(std::move(link));
    }

    void read_image(xmlNodePtr el, target& t, const std::string& base) {
        // Continues an image object that is already there. The url child is stored as "href", the
        // same name itunes_image uses, so a reader of the record finds the address in one place.
        ordered_json& image = object_at(t.fields, "image");
        for (xmlNodePtr c = el->children; c; c = c->next) {
            if (!element(c)) continue;
            const std::string& n = named(c).text;
            std::string own;
            if (n == "title" || n == "description") image[n] = text(c);
            else if (n == "link" || n == "url") image[n == "url" ? "href" : "link"] = join_uri(base_of(c, base, own), text(c));
            else if (n == "width" || n == "height") image[n] = to_int(text(c));
        }
    }

    void read_textinput(xmlNodePtr el, target& t, const std::string& base) {
        // Children other than the four named below are ignored, as unknown ones are in read_image.
        ordered_json& input = object_at(t.fields, "textinput");
        for (xmlNodePtr c = el->children; c; c = c->next) {
            if (!element(c)) continue;
            const std::string& n = named(c).text;
            std::string own;
            if (n == "title" || n == "description" || n == "name") input[n] = text(c);
            else if (n == "link") input[n] = join_uri(base_of(c, base, own), text(c));
        }
    }

    // RSS names the source channel in text and an url attribute; Atom embeds its metadata.
    void read_source(xmlNodePtr el, target& t, const std::string& base) {
        record source;
        // Stored first, so the children read below can add to the record. At source level the
        // rules skip entries, images and nested sources.
        if (auto url = attr(el, "url")) source["href"] = join_uri(base, *url);
        target st{source, level::source};
        read_children(el, st, base);
        // text() leaves out child elements, so an Atom source, which has just blanks between them,
        // keeps the title read from its child. In RSS the text is the channel's name and becomes
        // the title.
        if (std::string title = text(el); !title.empty()) source["title"] = title;
        t.fields["source"] = source.take();
    }

    ordered_json podcast_record(xmlNodePtr el, const std::string& base) {
        ordered_json out = ordered_json::object();
        for (xmlAttrPtr a = el->properties; a; a = a->next) {
            // Skips attributes with a namespace, which attributes_of would keep under their
            // prefix. Addresses are resolved here, so consumers of the record need no base.
            if (a->ns) continue;
            const std::string key = attr_key(a);
            std::string value = attr_value(a);
            if (key == "url" || key == "href" || key == "img") value = join_uri(base, value);
            out[key] = std::move(value);
        }
        // The element's text goes under "value" and replaces an attribute of that name. An empty
        // text adds no field.
        if (std::string value = text(el); !value.empty()) out["value"] = std::move(value);
        return out;
    }
};

}  // namespace

reading read_feed(xmlDocPtr doc, const std::string& base_url, size_t entity_budget) {
    // A fresh reader for each call, so no names, budget or entries carry over. The document stays
    // with the caller.
    return reader(doc, entity_budget).read(base_url);
}

bool names_entry(const xmlChar* local_name, const xmlChar* ns_href, const xmlChar* ns_prefix) {
    // Most elements are told apart by their bare name alone.
    const std::string_view bare = str_view(local_name);
    // Passing this test is not enough: an item in a foreign namespace becomes something like
    // "x_item" in name_of and finds no rule. Building that name costs allocations, so the bare
    // name is checked first.
    if (!text::equals_ignoring_ascii_case(bare, "item") && !text::equals_ignoring_ascii_case(bare, "entry")) return false;
    const auto found = kinds().find(name_of(local_name, ns_href, ns_prefix));
    return found != kinds().end() && found->second == kind::entry;
}

bool holds_entries(xmlNodePtr el) {
    if (!element(el)) return false;
    // Mirrors the places where reader::read looks for entries, and must be changed together with
    // it: the root of any feed, and a channel directly below an rss or RDF root. A channel below
    // another channel, or anything deeper, gives false.
    const bool is_root = el->parent && el->parent->type == XML_DOCUMENT_NODE;
    if (is_root) return feed_root(name_of(el));
    const bool below_root = element(el->parent) && el->parent->parent && el->parent->parent->type == XML_DOCUMENT_NODE;
    return below_root && name_of(el) == "channel" && root_of_channels(name_of(el->parent));
}

}  // namespace quillet::feedparser::detail
