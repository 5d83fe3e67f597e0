#include "core/view/feed_text.h"

#include "core/feedparser/feedparser.h"
#include "core/text/ascii.h"

#include <algorithm>
#include <charconv>

namespace quillet::view {

std::string replace_all(const std::string& text, const std::string& what, const std::string& with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size())
        out.append(text, from, at - from).append(with);
    return out.append(text, from);
}

namespace {

bool lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool lower_hex(char c) { return digit(c) || (c >= 'a' && c <= 'f'); }

// Length of the run of chars at `from` that pass `ok`.
template <class Pred>
std::size_t run(const std::string& s, std::size_t from, Pred ok) {
    std::size_t n = 0;
    while (from + n < s.size() && ok(s[from + n])) ++n;
    return n;
}

// Length of the character reference at `at` ("&amp;", "&#38;", "&#x26;"), 0 when there is none.
std::size_t entity_length(const std::string& s, std::size_t at) {
    std::size_t i = at + 1;
    std::size_t digits;
    if (std::size_t n = run(s, i, lower_alnum); n > 0) {
        digits = n;
    } else if (i < s.size() && s[i] == '#' && i + 1 < s.size() && s[i + 1] == 'x') {
        i += 2;
        digits = run(s, i, lower_hex);
        if (digits > 6) return 0;
    } else if (i < s.size() && s[i] == '#') {
        i += 1;
        digits = run(s, i, digit);
        if (digits > 6) return 0;
    } else {
        return 0;
    }
    if (digits == 0 || i + digits >= s.size() || s[i + digits] != ';') return 0;
    return i + digits + 1 - at;
}

// The quoted value after `attribute` in the tag, read with blanks removed.
std::string address_in(const std::string& tag, const std::string& attribute) {
    std::string compact;
    for (char c : tag)
        if (c != ' ') compact += c;
    const std::size_t found = compact.find(attribute);
    // A missing attribute counts as found at -1, as the marker rule has always read it.
    const std::size_t start = (found == std::string::npos ? std::size_t{0} : found + 1) + attribute.size();
    const std::size_t end = compact.find(compact[start - 1], start);
    return end == std::string::npos ? std::string() : compact.substr(start, end - start);
}

// The next place of a needle at or after a position that only moves forward, so a
// text full of tags without an end is still read once.
class next_place {
public:
    next_place(const std::string& text, std::string needle) : text_(text), needle_(std::move(needle)) {}
    std::size_t from(std::size_t pos) {
        if (!searched_ || (at_ != std::string::npos && at_ < pos)) {
            at_ = text_.find(needle_, pos);
            searched_ = true;
        }
        return at_;
    }
    std::size_t size() const { return needle_.size(); }

private:
    const std::string& text_;
    std::string needle_;
    std::size_t at_ = 0;
    bool searched_ = false;
};

}  // namespace

namespace {
enum class entities { removed, kept };

std::string without_tags(const std::string& text, entities what) {
    std::string out;
    out.reserve(text.size());
    // A tag runs from "<" to the first ">" on its line. The next ">" or line end is found once
    // and reused by every "<" before it, so a line full of "<" stays linear.
    std::size_t stop = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t skip = 0;
        if (text[i] == '<') {
            if (stop <= i) stop = std::min(text.find_first_of(">\n", i + 1), text.size());
            if (stop < text.size() && text[stop] == '>') skip = stop + 1 - i;
        } else if (text[i] == '&' && what == entities::removed) {
            skip = entity_length(text, i);
        }
        if (skip) {
            i += skip;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}
}  // namespace

std::string strip_markup(const std::string& text) { return without_tags(text, entities::removed); }

// Decoded once the tags are gone, so an escaped "<" in the text is not taken for a tag.
std::string markup_as_text(const std::string& text) {
    return feedparser::decode_html_entities(without_tags(text, entities::kept));
}

// One pass from left to right: a tag without its end is left as it stands, so the
// conversion always ends.
std::string description_text(const std::string& desc) {
    std::string text = replace_all(replace_all(desc, "<p", ""), "</p", "");
    text = replace_all(replace_all(text, "<br />", "\n"), "<br>", "\n");
    next_place image_end(text, ">"), link_end(text, "</a>");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const bool image = text.compare(i, 4, "<img") == 0;
        const bool link = !image && text.compare(i, 2, "<a") == 0;
        next_place& closing = image ? image_end : link_end;
        const std::size_t end = image || link ? closing.from(i + 1) : std::string::npos;
        if (end == std::string::npos) {
            out += text[i++];
            continue;
        }
        const std::string tag = text.substr(i, end + closing.size() - i);
        out += image ? "image(" + address_in(tag, "src=") + ")" : "link(" + address_in(tag, "href=") + ")";
        i = end + closing.size();
    }
    return out;
}

// Shortest text that reads back the same; fixed notation from 1e-4 up to 1e16, as users
// of the feed parser's own language know it.
std::string real_text(double value) {
    char buf[64];
    const auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string s(buf, sci.ptr);
    const std::size_t e = s.find('e');
    if (e == std::string::npos) return s;  // inf, nan
    const int exponent = std::stoi(s.substr(e + 1));
    if (exponent < -4 || exponent >= 16) return s;
    const auto fixed = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, fixed.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

namespace {
// A value without text, markup aside, gives no row: "author: " alone tells the listener
// nothing, and the rows are shown without their tags.
std::optional<std::string> value_text(const ordered_json& v) {
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_float()) return real_text(v.get<double>());
    if (v.is_string() && !text::trim_blanks(strip_markup(v.get_ref<const std::string&>())).empty())
        return v.get<std::string>();
    return std::nullopt;
}
}  // namespace

std::vector<std::string> feed_info_rows(const parsed_feed& feed, const std::vector<std::string>& names) {
    std::vector<std::string> rows;
    if (!feed.feed || !feed.feed->is_object()) return rows;
    for (const auto& name : names) {
        const auto it = feed.feed->find(name);
        if (it == feed.feed->end()) continue;
        if (it->is_array()) {
            std::string values;
            for (const auto& element : *it)
                if (const auto text = value_text(element)) values += *text + ", ";
            if (!values.empty()) rows.push_back(name + ": " + values);
        } else if (auto text = value_text(*it)) {
            rows.push_back(name + ": " + *text);
        }
    }
    return rows;
}

}  // namespace quillet::view
