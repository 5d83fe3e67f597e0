/*
 * Judges a Python expression against a parsed_feed. The lexer turns the text into tokens, the
 * parser builds a tree of nodes by recursive descent, and the evaluator walks that tree over JSON
 * copies of the feed and its entries, imitating Python's rules for truth, equality and dictionary
 * access. Two exception types carry early exits from any depth: skipped for what cannot be judged
 * here, python_error for what Python would raise. evaluate_expectation runs the steps in order and
 * turns the outcome into pass, fail or skip.
 */
#include "expect_eval.h"

#include "core/text/utf8.h"

#include <cctype>
#include <memory>
#include <optional>
#include <vector>

namespace quillet::testing {

namespace {

using json = nlohmann::json;

// Thrown for syntax or data the evaluator does not handle. The conformance test groups reasons by
// the text before the first colon, so a new one should keep the "group: detail" shape.
struct skipped {
    std::string why;
};
struct python_error {  // what would raise in Python (KeyError, IndexError): the expectation fails
    std::string why;
};

// ---------------------------------------------------------------- tokens

struct token {
    enum kind_t { name, string, number, op, end } kind;
    std::string text;
};


// i_ is the one read position, shared by run, string_literal and out_code, and each leaves it just
// past what it consumed. A second run on the same object would therefore find only the end.
class lexer {
public:
    explicit lexer(std::string_view s) : s_(s) {}

    std::vector<token> run() {
        std::vector<token> out;
        while (true) {
            while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
            if (i_ >= s_.size()) break;
            const char c = s_[i_];
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t start = i_;
                while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
                std::string word(s_.substr(start, i_ - start));
                // A word is a prefix only if a quote follows at once: u'x' gives one string token,
                // while u 'x' gives a name and then a string. string_literal must start on the
                // quote, which is where i_ now stands.
                if (i_ < s_.size() && (s_[i_] == '\'' || s_[i_] == '"') && is_string_prefix(word)) {
                    out.push_back({token::string, string_literal(word.find_first_of("rR") != std::string::npos)});
                    continue;
                }
                out.push_back({token::name, word});
            } else if (c == '\'' || c == '"') {
                out.push_back({token::string, string_literal(false)});
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                size_t start = i_;
                while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) ++i_;
                // A sign is not part of the number: "-1" arrives as an operator and a number, and
                // parser::primary joins them.
                out.push_back({token::number, std::string(s_.substr(start, i_ - start))});
            } else {
                static const char* two[] = {"==", "!=", "<=", ">="};
                std::string op(1, c);
                // Two-character operators are tried at the same position, so "<=" does not split
                // into "<" and "="; a match replaces op, whose size then moves i_ by 2.
                for (const char* t : two)
                    if (s_.compare(i_, 2, t) == 0) op = t;
                // "!" is not in this list and so is accepted only within "!=". A lone "=" gets
                // through, but no parser rule takes it, so it ends as a skip there.
                if (std::string_view("()[]{},.:<>=-").find(c) == std::string_view::npos && op.size() == 1)
                    throw skipped{"syntax: character '" + op + "'"};
                i_ += op.size();
                out.push_back({token::op, op});
            }
        }
        // The parser clamps its lookahead to the last token, so the list needs this closing token
        // even for an empty expression.
        out.push_back({token::end, ""});
        return out;
    }

private:
    std::string_view s_;
    size_t i_ = 0;

    static bool is_string_prefix(const std::string& w) {
        std::string l;
        for (char c : w) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return l == "u" || l == "r" || l == "b" || l == "ur" || l == "br" || l == "rb";
    }

    std::string string_literal(bool raw) {
        const char q = s_[i_];
        // For '' the comparison with three quotes fails, so one quote is stepped over and the
        // second closes an empty string at once.
        const bool triple = s_.compare(i_, 3, std::string(3, q)) == 0;
        i_ += triple ? 3 : 1;
        std::string out;
        while (true) {
            if (i_ >= s_.size()) throw skipped{"syntax: unterminated string"};
            if (triple ? s_.compare(i_, 3, std::string(3, q)) == 0 : s_[i_] == q) {
                i_ += triple ? 3 : 1;
                return out;
            }
            char c = s_[i_++];
            // In a raw string a backslash is ordinary text, so r'\n' yields two characters.
            if (c != '\\' || raw) {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) throw skipped{"syntax: bad escape"};
            char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case '\\': out += '\\'; break;
                case '\'': out += '\''; break;
                case '"': out += '"'; break;
                // A backslash at the end of a line joins the two lines: neither character reaches
                // the text.
                case '\n': break;
                case 'x': out_code(out, 2); break;
                case 'u': out_code(out, 4); break;
                case 'U': out_code(out, 8); break;
                default:
                    if (e >= '0' && e <= '7') {
                        // An octal escape takes at most three digits, this one and two more: \101
                        // is 1*64 + 0*8 + 1 = 65, the letter A, and a fourth digit would be plain
                        // text.
                        unsigned long cp = static_cast<unsigned long>(e - '0');
                        for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k) cp = cp * 8 + (s_[i_++] - '0');
                        quillet::utf8::append(out, static_cast<char32_t>(cp));
                    } else {
                        // As in Python, an unknown escape keeps its backslash, so \d stays two
                        // characters.
                        out += '\\';
                        out += e;
                    }
            }
        }
    }

    // Called with i_ just past the x, u or U. The number is appended as a code point through
    // utf8::append and not as a raw byte, so \xe9 means U+00E9.
    void out_code(std::string& out, int digits) {
        if (i_ + static_cast<size_t>(digits) > s_.size()) throw skipped{"syntax: bad escape"};
        quillet::utf8::append(out, static_cast<char32_t>(std::stoul(std::string(s_.substr(i_, static_cast<size_t>(digits))), nullptr, 16)));
        i_ += static_cast<size_t>(digits);
    }
};

// ---------------------------------------------------------------- syntax tree

struct node {
    enum kind_t { name, literal, tuple, dict, list, subscript, attribute, call, not_, and_, or_, compare } kind;
    std::string text;               // name, attribute
    json value;                     // literal
    std::vector<std::string> ops;   // comparison operators between the kids
    // The layout depends on kind: subscript holds base and index, attribute its base, call the
    // callee and then the arguments, dict alternates key and value, and compare has one more kid
    // than it has ops.
    std::vector<std::unique_ptr<node>> kids;
};
using node_ptr = std::unique_ptr<node>;

node_ptr make(node::kind_t k, std::string text = {}) {
    auto n = std::make_unique<node>();
    n->kind = k;
    n->text = std::move(text);
    return n;
}

// There is one method per binding level, from loosest to tightest: expr, and_expr, not_expr,
// comparison, postfix, primary. Each returns a subtree the caller owns and leaves i_ on the first
// token it did not use; input that fits no rule leaves by throwing skipped.
class parser {
public:
    explicit parser(std::vector<token> t) : t_(std::move(t)) {}

    node_ptr run() {
        node_ptr n = expr();
        if (peek().kind != token::end) throw skipped{"syntax: trailing '" + peek().text + "'"};
        return n;
    }

private:
    std::vector<token> t_;
    size_t i_ = 0;

    // Looking past the end gives the last token again, so i_ may step beyond the list without
    // harm. t_ must not be empty, since size() - 1 would wrap.
    const token& peek(size_t ahead = 0) const { return t_[std::min(i_ + ahead, t_.size() - 1)]; }
    // Only operators and names can match, so quoted text such as 'and' or ')' is not mistaken for
    // a keyword or a bracket.
    bool is(const char* text, size_t ahead = 0) const {
        const token& t = peek(ahead);
        return (t.kind == token::op || t.kind == token::name) && t.text == text;
    }
    void expect(const char* text) {
        if (!is(text)) throw skipped{std::string("syntax: expected '") + text + "'"};
        ++i_;
    }

    // Folding each new operand into left makes the tree lean left: a or b or c becomes (a or b) or
    // c, which is evaluated in written order.
    node_ptr expr() {
        node_ptr left = and_expr();
        while (is("or")) {
            ++i_;
            auto n = make(node::or_);
            n->kids.push_back(std::move(left));
            n->kids.push_back(and_expr());
            left = std::move(n);
        }
        return left;
    }

    node_ptr and_expr() {
        node_ptr left = not_expr();
        while (is("and")) {
            ++i_;
            auto n = make(node::and_);
            n->kids.push_back(std::move(left));
            n->kids.push_back(not_expr());
            left = std::move(n);
        }
        return left;
    }

    // Takes a whole comparison as its operand, so "not a == b" means not (a == b). The recursion
    // allows "not not a".
    node_ptr not_expr() {
        if (is("not")) {
            ++i_;
            auto n = make(node::not_);
            n->kids.push_back(not_expr());
            return n;
        }
        return comparison();
    }

    // Returns an empty string and consumes nothing when no comparison operator follows, which is
    // how comparison knows to stop. A "not" counts only with "in" right behind it, hence the
    // lookahead of one.
    std::string comparison_operator() {
        std::string op;
        if (is("==") || is("!=") || is("<") || is(">") || is("<=") || is(">=") || is("in")) {
            op = peek().text;
            ++i_;
        } else if (is("is")) {
            ++i_;
            op = "is";
            if (is("not")) ++i_, op = "is not";
        } else if (is("not") && is("in", 1)) {
            i_ += 2;
            op = "not in";
        }
        return op;
    }

    // a == b == c chains like a == b and b == c.
    node_ptr comparison() {
        node_ptr first = postfix();
        std::string op = comparison_operator();
        // A lone operand goes back unwrapped, so it keeps its own value; a compare node would
        // yield only True or False.
        if (op.empty()) return first;
        auto n = make(node::compare);
        n->kids.push_back(std::move(first));
        for (; !op.empty(); op = comparison_operator()) {
            n->ops.push_back(op);
            n->kids.push_back(postfix());
        }
        return n;
    }

    // Each suffix wraps the tree built so far, so entries[0].title becomes the attribute title of
    // the subscript 0 of entries, and the innermost part is evaluated first.
    node_ptr postfix() {
        node_ptr n = primary();
        while (true) {
            if (is("[")) {
                ++i_;
                auto s = make(node::subscript);
                s->kids.push_back(std::move(n));
                s->kids.push_back(expr());
                expect("]");
                n = std::move(s);
            } else if (is(".")) {
                ++i_;
                if (peek().kind != token::name) throw skipped{"syntax: bad attribute"};
                auto a = make(node::attribute, peek().text);
                ++i_;
                a->kids.push_back(std::move(n));
                n = std::move(a);
            } else if (is("(")) {
                ++i_;
                auto c = make(node::call);
                c->kids.push_back(std::move(n));
                while (!is(")")) {
                    c->kids.push_back(expr());
                    // Arguments need a comma between them, and one before ")" is accepted too. If
                    // the text ends early, expr or expect throws, so the loop cannot run on.
                    if (!is(")")) expect(",");
                }
                ++i_;
                n = std::move(c);
            } else {
                return n;
            }
        }
    }

    node_ptr primary() {
        const token t = peek();
        ++i_;
        if (t.kind == token::string) {
            auto n = make(node::literal);
            n->value = t.text;
            return n;
        }
        if (t.kind == token::number) {
            auto n = make(node::literal);
            // The dot decides the type: "1" becomes an integer and "1.0" a double. This matters to
            // subscript, which indexes lists by integers only.
            n->value = t.text.find('.') == std::string::npos ? json(std::stoll(t.text)) : json(std::stod(t.text));
            return n;
        }
        if (t.kind == token::name) {
            auto n = make(node::literal);
            if (t.text == "True") n->value = true;
            else if (t.text == "False") n->value = false;
            else if (t.text == "None") n->value = nullptr;
            else n = make(node::name, t.text);
            return n;
        }
        // The recursive call takes the number token, so -1 becomes a single literal that subscript
        // can count from the end. A minus before anything else ends as a skip.
        if (t.kind == token::op && t.text == "-" && peek().kind == token::number) {
            node_ptr n = primary();
            n->value = n->value.is_number_integer() ? json(-n->value.get<long long>()) : json(-n->value.get<double>());
            return n;
        }
        if (t.kind == token::op && t.text == "(") {
            node_ptr first = expr();
            // Parentheses alone only group; it is the comma that makes a tuple, so (a) is a itself
            // and (a,) is a tuple of one.
            if (is(")")) {
                ++i_;
                return first;
            }
            auto n = make(node::tuple);
            n->kids.push_back(std::move(first));
            while (is(",")) {
                ++i_;
                if (is(")")) break;
                n->kids.push_back(expr());
            }
            expect(")");
            return n;
        }
        if (t.kind == token::op && (t.text == "[" || t.text == "{")) {
            const bool is_dict = t.text == "{";
            auto n = make(is_dict ? node::dict : node::list);
            const char* close = is_dict ? "}" : "]";
            while (!is(close)) {
                // A list adds one kid per round and a dict two, key then value, which is the order
                // eval steps through.
                n->kids.push_back(expr());
                if (is_dict) {
                    expect(":");
                    n->kids.push_back(expr());
                }
                if (!is(close)) expect(",");
            }
            ++i_;
            return n;
        }
        throw skipped{"syntax: unexpected '" + t.text + "'"};
    }
};

// ---------------------------------------------------------------- values

// A Python value from the result, or a stand-in for what the parsed_feed stores differently:
// "X_detail" (only its ['value'] is X), and "content" (one string, offered as [{'value': ...}]).
struct value {
    // plain holds ordinary JSON in v. A detail holds the whole enclosing object, content_list and
    // content_item hold the content string, method holds the object it was read from (nothing for
    // len), and tuple carries no data.
    enum kind_t { plain, tuple, detail, content_list, content_item, method } kind = plain;
    json v;
    std::string key;  // detail: the field it describes; method: its name
};

value plain(json j) { return {value::plain, std::move(j), {}}; }

bool truthy(const value& x) {
    if (x.kind != value::plain) return true;
    const json& j = x.v;
    if (j.is_null()) return false;
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number()) return j.get<double>() != 0;
    if (j.is_string() || j.is_array() || j.is_object()) return !j.empty();
    return true;
}

// Booleans compare as numbers, so True == 1 and 1 == 1.0 hold as in Python. This has to come
// before the type check, which would also tell nlohmann's signed and unsigned integers apart.
bool py_equal(const json& a, const json& b) {
    const bool an = a.is_number() || a.is_boolean(), bn = b.is_number() || b.is_boolean();
    if (an || bn) {
        if (!(an && bn)) return false;
        auto num = [](const json& j) { return j.is_boolean() ? (j.get<bool>() ? 1.0 : 0.0) : j.get<double>(); };
        return num(a) == num(b);
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!py_equal(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        // With equal sizes it is enough to find each key of a in b.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !py_equal(*it, *other)) return false;
        }
        return true;
    }
    return a == b;
}

class evaluator {
public:
    // f is kept by reference and must outlive the evaluator. Dumping and parsing again gives the
    // plain json type used here, and an absent feed becomes an empty dictionary, so reading a
    // field from it fails like a missing key.
    explicit evaluator(const parsed_feed& f) : f_(f) {
        feed_ = f.feed ? json::parse(f.feed->dump()) : json::object();
        entries_ = json::array();
        if (f.entries)
            for (const auto& e : *f.entries) entries_.push_back(json::parse(e.dump()));
    }

    std::string last_mismatch;

    value eval(const node& n) {
        switch (n.kind) {
            case node::literal: return plain(n.value);
            // The members are not evaluated: a tuple is taken for a time tuple, and comparing with
            // one ends in a skip.
            case node::tuple: return {value::tuple, {}, {}};
            case node::list:
            case node::dict: {
                json out = n.kind == node::list ? json::array() : json::object();
                for (size_t i = 0; i < n.kids.size(); ++i) {
                    value k = eval(*n.kids[i]);
                    require_plain(k);
                    if (n.kind == node::list) {
                        out.push_back(k.v);
                    } else {
                        // The extra increment steps from key to value, so the loop handles kids 0
                        // and 1, then 2 and 3.
                        value v = eval(*n.kids[++i]);
                        require_plain(v);
                        if (!k.v.is_string()) throw skipped{"syntax: dict with non-string keys"};
                        out[k.v.get<std::string>()] = v.v;
                    }
                }
                return plain(out);
            }
            case node::name: return name(n.text);
            case node::subscript: return subscript(eval(*n.kids[0]), eval(*n.kids[1]));
            case node::attribute: {
                value base = eval(*n.kids[0]);
                // Caught before the field lookup, so these two names give a method here and not a
                // field. v keeps the dictionary that call will search.
                if (n.text == "has_key" || n.text == "get") {
                    value m = base;
                    m.kind = value::method;
                    m.key = n.text;
                    if (base.kind != value::plain) throw skipped{"stored differently: method on a stand-in"};
                    return m;
                }
                return subscript(base, plain(n.text));
            }
            case node::call: return call(n);
            case node::not_: return plain(!truthy(eval(*n.kids[0])));
            // As in Python, "and" and "or" give back an operand and not a boolean. The right side
            // is evaluated only when needed, so an error or skip in it does not surface otherwise.
            case node::and_: {
                value left = eval(*n.kids[0]);
                return truthy(left) ? eval(*n.kids[1]) : left;
            }
            case node::or_: {
                value left = eval(*n.kids[0]);
                return truthy(left) ? left : eval(*n.kids[1]);
            }
            // In a < b < c, b is evaluated once and then moved to the left for the next step. The
            // first false comparison ends the chain and leaves the rest unevaluated.
            case node::compare: {
                value left = eval(*n.kids[0]);
                for (size_t i = 0; i < n.ops.size(); ++i) {
                    value right = eval(*n.kids[i + 1]);
                    if (!truthy(compare(n.ops[i], left, right))) return plain(false);
                    left = std::move(right);
                }
                return plain(true);
            }
        }
        throw skipped{"syntax: unknown node"};
    }

private:
    const parsed_feed& f_;
    json feed_, entries_;

    static void require_plain(const value& v) {
        if (v.kind == value::tuple) throw skipped{"parsed date: time tuple"};
        if (v.kind != value::plain) throw skipped{"stored differently: compared whole"};
    }

    value name(const std::string& n) {
        if (n == "bozo") return plain(f_.bozo);
        if (n == "bozo_exception") return plain(f_.bozo_exception);
        if (n == "version") return plain(f_.version);
        if (n == "encoding") return plain(f_.encoding);
        if (n == "feed" || n == "channel") return plain(feed_);
        if (n == "entries" || n == "items") return plain(entries_);
        if (n == "len") return {value::method, {}, "len"};
        throw skipped{"not carried: " + n};
    }

    // A dictionary read the way the library's result dictionary reads.
    value lookup(const json& obj, const std::string& key) {
        if (!obj.is_object()) throw python_error{"not a dictionary: " + key};
        if (key.ends_with("_parsed")) throw skipped{"parsed date: " + key};
        if (key.ends_with("_detail")) return {value::detail, obj, key.substr(0, key.size() - 7)};
        if (key == "content" && obj.contains("content") && obj["content"].is_string())
            return {value::content_list, obj["content"], {}};
        // The category is the term of the first tag; a tag without a term gives None.
        if (key == "category") {
            auto tags = obj.find("tags");
            if (tags == obj.end() || !tags->is_array() || tags->empty()) throw python_error{"no category"};
            return plain((*tags)[0].value("term", json()));
        }
        // Stored enclosures win. Otherwise they are built from the links as copies without "rel",
        // and links with no enclosure among them give an empty list and not an error.
        if (key == "enclosures" && !obj.contains("enclosures") && obj.contains("links")) {
            json out = json::array();
            for (const auto& l : obj["links"])
                if (l.value("rel", "") == "enclosure") {
                    json e = l;
                    e.erase("rel");
                    out.push_back(e);
                }
            return plain(out);
        }
        // Without a license link that has an href, control falls through to the plain key below.
        if (key == "license" && obj.contains("links")) {
            for (const auto& l : obj["links"])
                if (l.value("rel", "") == "license" && l.contains("href")) return plain(l["href"]);
        }
        if (key == "updated" && !obj.contains("updated") && obj.contains("published")) return plain(obj["published"]);
        // The first real name present wins, so "description" tries "summary" before "subtitle". If
        // none is there, the alias itself is looked up as a plain key.
        static const std::vector<std::pair<std::string, std::vector<std::string>>> aliases = {
            {"channel", {"feed"}},  {"items", {"entries"}},      {"guid", {"id"}},           {"date", {"updated"}},
            {"description", {"summary", "subtitle"}},            {"url", {"href"}},          {"modified", {"updated"}},
            {"issued", {"published"}}, {"copyright", {"rights"}}, {"tagline", {"subtitle"}},
        };
        for (const auto& [alias, real] : aliases) {
            if (alias != key) continue;
            for (const auto& r : real)
                if (obj.contains(r)) return plain(obj[r]);
        }
        if (!obj.contains(key)) throw python_error{"KeyError " + key};
        return plain(obj[key]);
    }

    // Asking lookup makes aliases and derived keys count as present. "updated" is the exception:
    // with only "published" stored, reading it works but has_key('updated') is false. A skipped
    // thrown by lookup passes through and skips the whole expectation.
    bool contains(const json& obj, const std::string& key) {
        if (key == "updated") return obj.contains(key);
        try {
            lookup(obj, key);
            return true;
        } catch (const python_error&) {
            return false;
        }
    }

    value subscript(const value& base, const value& key) {
        require_plain(key);
        switch (base.kind) {
            case value::detail:
                if (key.v == "value") return lookup(base.v, base.key);
                throw skipped{"detail: " + base.key + "_detail[" + key.v.dump() + "]"};
            case value::content_list:
                // The stored content is a single string, so only index 0 has an answer.
                if (key.v == 0) return {value::content_item, base.v, {}};
                throw skipped{"content parameter: beyond the first"};
            case value::content_item:
                if (key.v == "value") return plain(base.v);
                throw skipped{"content parameter: " + key.v.dump()};
            case value::plain: break;
            default: throw skipped{"stored differently: subscript of a stand-in"};
        }
        if (base.v.is_object() && key.v.is_string()) return lookup(base.v, key.v.get<std::string>());
        if (base.v.is_array() && key.v.is_number_integer()) {
            long long i = key.v.get<long long>();
            const long long size = static_cast<long long>(base.v.size());
            // In a list of 3, -1 becomes 2, while -4 becomes -1 and is an IndexError.
            if (i < 0) i += size;
            if (i < 0 || i >= size) throw python_error{"IndexError"};
            return plain(base.v[static_cast<size_t>(i)]);
        }
        throw python_error{"bad subscript"};
    }

    value call(const node& n) {
        value callee = eval(*n.kids[0]);
        if (callee.kind != value::method) throw skipped{"syntax: call of a non-method"};
        std::vector<value> args;
        for (size_t i = 1; i < n.kids.size(); ++i) args.push_back(eval(*n.kids[i]));
        // len comes first because it takes strings, lists and dictionaries, while the methods
        // below need a string key.
        if (callee.key == "len" && args.size() == 1) {
            require_plain(args[0]);
            if (args[0].v.is_string() || args[0].v.is_array() || args[0].v.is_object())
                return plain(static_cast<long long>(args[0].v.size()));
            throw python_error{"len of a scalar"};
        }
        if (args.empty() || args.size() > 2) throw skipped{"syntax: unsupported call"};
        require_plain(args[0]);
        if (!args[0].v.is_string()) throw skipped{"syntax: unsupported call"};
        const std::string key = args[0].v.get<std::string>();
        if (callee.key == "has_key") return plain(contains(callee.v, key));
        if (callee.key == "get") {
            // Presence is decided by contains, so get and has_key agree: with only "published"
            // stored, get('updated') gives the default.
            if (contains(callee.v, key)) return lookup(callee.v, key);
            return args.size() == 2 ? args[1] : plain(nullptr);
        }
        throw skipped{"syntax: unsupported call"};
    }

    value compare(const std::string& op, const value& a, const value& b) {
        if (op == "in" || op == "not in") {
            require_plain(a);
            bool found = false;
            // In a dictionary "in" tests keys, aliases included; in a list it tests members by
            // py_equal, and in a string it looks for a substring.
            if (b.kind == value::plain && b.v.is_object() && a.v.is_string()) found = contains(b.v, a.v.get<std::string>());
            else if (b.kind == value::plain && b.v.is_array()) {
                for (const auto& x : b.v) found = found || py_equal(x, a.v);
            } else if (b.kind == value::plain && b.v.is_string() && a.v.is_string()) {
                found = b.v.get<std::string>().find(a.v.get<std::string>()) != std::string::npos;
            } else {
                throw skipped{"stored differently: membership in a stand-in"};
            }
            return plain(op == "in" ? found : !found);
        }
        require_plain(a);
        require_plain(b);
        bool result;
        if (op == "==" || op == "!=") {
            result = py_equal(a.v, b.v) == (op == "==");
        } else if (op == "is" || op == "is not") {
            // Identity is judged by type and value, so "1 is True" is false although py_equal
            // takes the two as equal.
            const bool same = a.v.type() == b.v.type() && (a.v.is_null() || a.v == b.v);
            result = same == (op == "is");
        } else {
            if (!a.v.is_number() || !b.v.is_number()) throw skipped{"syntax: ordering of non-numbers"};
            const double x = a.v.get<double>(), y = b.v.get<double>();
            result = op == "<" ? x < y : op == ">" ? x > y : op == "<=" ? x <= y : x >= y;
        }
        // Keeps the left side of the first comparison that failed. It may come from one branch of
        // an "or" whose other branch holds, but the text is read only when the whole expression is
        // false.
        if (!result && last_mismatch.empty()) last_mismatch = "got " + a.v.dump();
        return plain(result);
    }
};

}  // namespace

evaluation evaluate_expectation(std::string_view expression, const parsed_feed& result) {
    try {
        node_ptr tree = parser(lexer(expression).run()).run();
        evaluator e(result);
        if (truthy(e.eval(*tree))) return {verdict::pass, {}};
        std::string why = e.last_mismatch;
        // For a malformed document the parser's own reason goes ahead of the mismatch, if there is
        // one.
        if (result.bozo) why = "bozo: " + result.bozo_exception + (why.empty() ? "" : "; " + why);
        return {verdict::fail, why};
    } catch (const skipped& s) {
        return {verdict::skip, s.why};
    } catch (const python_error& p) {
        return {verdict::fail, p.why};
    }
}

}  // namespace quillet::testing
