#include "core/feedparser/parsed_feed.h"

#include "core/text/json_text.h"

#include <ostream>

namespace quillet {

namespace {
// The JSON library frees an object or a list by moving all its members onto a stack it
// allocates first, so that no depth of nesting can exhaust the call stack; for the tens of
// thousands of small objects of a big feed that costs more than the freeing itself.
// Records nest a few levels: emptied from the inside out, each is freed without that
// stack, and anything nested deeper is left to the library.
constexpr int emptied_depth = 8;

void empty_from_inside(ordered_json& value, int depth) {
    if (depth > emptied_depth) return;
    if (value.is_object()) {
        auto& members = value.get_ref<ordered_json::object_t&>();
        for (auto& member : members)
            if (member.second.is_structured()) empty_from_inside(member.second, depth + 1);
        members.clear();
    } else if (value.is_array()) {
        auto& items = value.get_ref<ordered_json::array_t&>();
        for (auto& item : items)
            if (item.is_structured()) empty_from_inside(item, depth + 1);
        items.clear();
    }
}

// A heap block of n bytes with the allocator's header, in its 16-byte steps.
std::size_t block(std::size_t n) { return n == 0 ? 0 : (n + sizeof(std::size_t) + 15) / 16 * 16; }

// The characters of a string too long to be kept inside it.
std::size_t heap_of(const std::string& s) {
    return s.capacity() > std::string().capacity() ? block(s.capacity() + 1) : 0;
}

// A value's own blocks and those of everything in it; the value itself is its holder's.
// Records nest only a few levels.
std::size_t held_bytes(const ordered_json& value) {
    if (value.is_string()) return block(sizeof(std::string)) + heap_of(value.get_ref<const std::string&>());
    std::size_t n = 0;
    if (value.is_object()) {
        const auto& members = value.get_ref<const ordered_json::object_t&>();
        n = block(sizeof members) + block(members.capacity() * sizeof(ordered_json::object_t::value_type));
        for (const auto& [key, member] : members) n += heap_of(key) + held_bytes(member);
    } else if (value.is_array()) {
        const auto& items = value.get_ref<const ordered_json::array_t&>();
        n = block(sizeof items) + block(items.capacity() * sizeof(ordered_json));
        for (const auto& item : items) n += held_bytes(item);
    }
    return n;
}

std::string text_of(const ordered_json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

parsed_feed::~parsed_feed() {
    if (feed) empty_from_inside(*feed, 0);
    if (entries)
        for (auto& entry : *entries) empty_from_inside(entry, 0);
}

std::optional<std::string> entry_title(const ordered_json& entry) {
    auto it = entry.find("title");
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::vector<feed_link> entry_links(const ordered_json& entry) {
    std::vector<feed_link> out;
    auto it = entry.find("links");
    if (it == entry.end() || !it->is_array()) return out;
    for (const auto& l : *it) {
        if (!l.is_object()) continue;
        out.push_back({text_of(l, "href"), text_of(l, "type"), text_of(l, "rel"), text_of(l, "title"),
                       text_of(l, "length")});
    }
    return out;
}

std::optional<std::string> channel_title(const parsed_feed& f) {
    if (!f.feed || !f.feed->is_object()) return std::nullopt;
    auto it = f.feed->find("title");
    if (it == f.feed->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::size_t held_bytes(const parsed_feed& f) {
    std::size_t n = block(sizeof f);
    for (const std::string* s : {&f.href, &f.bozo_exception, &f.version, &f.encoding}) n += heap_of(*s);
    if (f.feed) n += held_bytes(*f.feed);
    if (f.entries) {
        n += block(f.entries->capacity() * sizeof(ordered_json));
        for (const auto& entry : *f.entries) n += held_bytes(entry);
    }
    return n;
}

bool is_complete(const parsed_feed& f) { return f.entries.has_value() && channel_title(f).has_value(); }

std::string feed_category(const parsed_feed& f) {
    if (!f.entries || !f.feed || !channel_title(f)) return "error";
    if (f.entries->empty()) return "rss";
    for (const auto& link : entry_links(f.entries->front())) {
        if (link.href.empty()) continue;
        for (const char* ext : {".mp3", ".wav", ".ogg"})
            if (link.href.find(ext) != std::string::npos) return "podcast";
    }
    return "rss";
}

ordered_json to_json(const parsed_feed& f) {
    ordered_json j = ordered_json::object();
    j["status"] = f.status ? ordered_json(*f.status) : ordered_json(nullptr);
    j["href"] = f.href;
    j["bozo"] = f.bozo;
    j["bozo_exception"] = f.bozo_exception;
    j["version"] = f.version;
    j["encoding"] = f.encoding;
    j["feed"] = f.feed ? *f.feed : ordered_json(nullptr);
    if (f.entries) {
        j["entries"] = ordered_json::array();
        for (const auto& e : *f.entries) j["entries"].push_back(e);
    } else {
        j["entries"] = nullptr;
    }
    return j;
}

void write_stored_form(std::ostream& out, const parsed_feed& f) {
    // Each value is written as the library writes it, so the text is the same as
    // to_json's; it goes out an entry at a time.
    std::string text;
    const auto send = [&] {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    };
    const auto field = [&](const char* name, const ordered_json& value, bool first = false) {
        text += first ? "{\"" : ",\"";
        text += name;
        text += "\":";
        text::append_json(text, value);
    };
    field("status", f.status ? ordered_json(*f.status) : ordered_json(nullptr), true);
    field("href", ordered_json(f.href));
    field("bozo", ordered_json(f.bozo));
    field("bozo_exception", ordered_json(""));
    field("version", ordered_json(f.version));
    field("encoding", ordered_json(f.encoding));
    if (f.feed) field("feed", *f.feed);
    else field("feed", ordered_json(nullptr));
    if (!f.entries) {
        field("entries", ordered_json(nullptr));
        text += '}';
        send();
        return;
    }
    text += ",\"entries\":[";
    for (std::size_t i = 0; i < f.entries->size(); ++i) {
        if (i) text += ',';
        text::append_json(text, (*f.entries)[i]);
        send();
    }
    text += "]}";
    send();
}

parsed_feed parsed_feed_from_json(ordered_json j) {
    parsed_feed f;
    if (!j.is_object()) return f;
    if (auto it = j.find("status"); it != j.end() && it->is_number_integer()) f.status = it->get<int>();
    f.href = text_of(j, "href");
    if (auto it = j.find("bozo"); it != j.end() && it->is_boolean()) f.bozo = it->get<bool>();
    f.bozo_exception = text_of(j, "bozo_exception");
    f.version = text_of(j, "version");
    f.encoding = text_of(j, "encoding");
    if (auto it = j.find("feed"); it != j.end() && it->is_object()) f.feed = std::move(*it);
    if (auto it = j.find("entries"); it != j.end() && it->is_array()) {
        f.entries.emplace();
        f.entries->reserve(it->size());
        for (auto& e : *it)
            if (e.is_object()) f.entries->push_back(std::move(e));
    }
    return f;
}

}  // namespace quillet
