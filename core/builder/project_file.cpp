/*
 * Turns feed projects into JSON text and back, and keeps them as files in the save folder. Loading
 * goes from load_project through parse_project to project_from_json, which checks the type and
 * name first and then reads the channel and the items by the rules of that type. Content that
 * breaks a rule ends the load through refuse, so a caller gets a complete project or a
 * project_error with a message. Saving goes the other way through project_to_json and does not
 * repeat these checks.
 */
#include "core/builder/project_file.h"

#include "core/text/utf8.h"
#include "platform/files.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using nlohmann::json;

namespace quillet::builder {

namespace {

// Throws and never returns, so the code after a call can rely on the condition that was tested.
[[noreturn]] void refuse(const std::string& why) { throw project_error(why); }

// A key as a message may show it: short, quoted, without control characters.
std::string shown_key(std::string_view key) {
    std::string shown = utf8::cut(std::string(key), 40);
    std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return "\"" + shown + "\"";
}

// Messages count from one: index 2 with "field" gives "field 3".
std::string numbered(const char* what, std::size_t index) { return std::string(what) + " " + std::to_string(index + 1); }

std::set<std::string> keys_of(const field_list& fields) {
    std::set<std::string> keys;
    for (const auto& f : fields) keys.insert(f.key);
    return keys;
}

project_field read_media_entry(const json& stored, const std::string& where) {
    const auto& types = media_types();
    // The size is tested first because the later tests index up to 3, and indexing a const array
    // past its end is undefined. is_number_unsigned turns away negative lengths and fractions such
    // as 1.5.
    if (stored.size() != 4 || !stored[1].is_string() || !stored[2].is_number_unsigned() || !stored[3].is_string() ||
        std::find(types.begin(), types.end(), stored[3].get<std::string>()) == types.end())
        refuse(where + ": an audio file entry needs an address, a length of 0 or more bytes and the type "
                       "audio/mpeg, audio/ogg or audio/wav.");
    return {std::string(kMediaKey), stored[1].get<std::string>(),
            media_details{stored[2].get<std::uint64_t>(), stored[3].get<std::string>()}};
}

project_field read_field(const json& stored, const std::string& where, bool media_allowed) {
    // Tested before the pair check below, which would refuse the four-entry form. A mere pair with
    // this key also goes to read_media_entry and is refused there for its size.
    if (stored.is_array() && !stored.empty() && stored[0] == kMediaKey) {
        if (!media_allowed) refuse(where + " is an audio file entry, which only podcast items have.");
        return read_media_entry(stored, where);
    }
    if (!stored.is_array() || stored.size() != 2 || !stored[0].is_string() || !stored[1].is_string())
        refuse(where + " is not a pair of a key and a text.");
    return {stored[0].get<std::string>(), stored[1].get<std::string>(), std::nullopt};
}

// Checks only the form of each entry and keeps the stored order; which keys may occur is up to
// read_channel and read_item.
field_list read_fields(const json& stored, const std::string& where, bool media_allowed) {
    if (!stored.is_array()) refuse(where + " are not a list.");
    field_list fields;
    for (std::size_t i = 0; i < stored.size(); ++i)
        fields.push_back(read_field(stored[i], where + ", " + numbered("field", i), media_allowed));
    return fields;
}

void require_every_key(const field_list& fields, const field_list& wanted, const std::string& where) {
    const auto present = keys_of(fields);
    for (const auto& w : wanted)
        if (!present.count(w.key)) refuse(where + " lack " + shown_key(w.key) + ".");
}

// The channel may hold exactly the template's keys, in any order. A repeated key is let through
// here, unlike in read_item; drop_repeated_channel_keys is what removes it.
field_list read_channel(const json& stored, feed_kind kind) {
    const field_list wanted = channel_template(kind);
    const auto allowed = keys_of(wanted);
    field_list fields = read_fields(stored, "The channel fields", false);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!allowed.count(fields[i].key))
            refuse("Channel " + numbered("field", i) + " has the key " + shown_key(fields[i].key) +
                   ", which a " + std::string(kind_name(kind)) + " feed does not have.");
    require_every_key(fields, wanted, "The channel fields");
    return fields;
}

field_list read_item(const json& stored, feed_kind kind, std::size_t index) {
    const std::string number = std::to_string(index + 1);
    const field_list wanted = item_template(kind);
    auto allowed = keys_of(wanted);
    // The date and the audio file are allowed but not in wanted, so an item without them still
    // loads. For a podcast the missing audio file is reported by export_problem.
    allowed.insert(std::string(kPublishedKey));
    if (kind == feed_kind::podcast) allowed.insert(std::string(kMediaKey));
    field_list fields = read_fields(stored, "The fields of item " + number, kind == feed_kind::podcast);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& key = fields[i].key;
        if (!allowed.count(key))
            refuse("Item " + number + ", " + numbered("field", i) + " has the key " + shown_key(key) +
                   ", which an item of a " + std::string(kind_name(kind)) + " feed does not have.");
        // insert gives false for a key already seen, so each key occurs once and set_media can
        // have only one entry to replace.
        if (!seen.insert(key).second) refuse("Item " + number + " has " + shown_key(key) + " more than once.");
    }
    // Code such as item_problem reads the title with front(), so a loaded item must not be empty
    // and must have its title first.
    if (fields.empty() || fields.front().key != kTitleKey) refuse("Item " + number + " does not begin with its title.");
    require_every_key(fields, wanted, "The fields of item " + number);
    return fields;
}

json fields_to_json(const field_list& fields) {
    json out = json::array();
    // The media details, not the key, choose the form: four entries with them, a pair without.
    // read_field expects four for kMediaKey and two for other keys, so the details belong on that
    // entry alone.
    for (const auto& f : fields)
        out.push_back(f.media ? json::array({f.key, f.value, f.media->length, f.media->type}) : json::array({f.key, f.value}));
    return out;
}

}  // namespace

json project_to_json(const feed_project& project) {
    json items = json::array();
    for (const auto& item : project.items) items.push_back(fields_to_json(item));
    // The position gives each entry its meaning, so project_from_json must read them in this same
    // order: type, channel fields, items, name.
    return json::array({kind_name(project.kind), fields_to_json(project.channel), std::move(items), project.name});
}

feed_project project_from_json(const json& stored) {
    if (!stored.is_array() || stored.size() != 4)
        refuse("A feed project is a list of four entries: its type, channel fields, items and name.");
    // A first entry that is not a string becomes nullopt and gets the same message as an unknown
    // word.
    const auto kind = stored[0].is_string() ? kind_named(stored[0].get<std::string>()) : std::nullopt;
    if (!kind) refuse("The type is neither \"text\" nor \"podcast\".");
    if (!stored[3].is_string() || !valid_feed_name(stored[3].get<std::string>()))
        refuse("The name is not valid: it must be filled out, without slashes, backslashes, dots, colons, "
               "control characters or spaces at either end.");
    feed_project project;
    project.kind = *kind;
    // The name has passed valid_feed_name and holds no slash, so the path project_file_path makes
    // from it lies directly in the save folder.
    project.name = stored[3].get<std::string>();
    project.channel = read_channel(stored[1], *kind);
    if (!stored[2].is_array()) refuse("The items are not a list.");
    for (std::size_t i = 0; i < stored[2].size(); ++i)
        project.items.push_back(read_item(stored[2][i], *kind, i));
    return project;
}

feed_project parse_project(std::string_view text) {
    // Checked here as well as in load_project, since text can also arrive without coming from a
    // file.
    if (text.size() > kMaxProjectFileBytes) refuse("The file is larger than a feed project can be.");
    json stored;
    try {
        stored = json::parse(text);
    } catch (const json::parse_error& e) {
        // Only damaged JSON is reported here. Text that parses but has the wrong shape is refused
        // by project_from_json, outside the try.
        refuse("The file is not JSON text: it is damaged or cut off near byte " + std::to_string(e.byte) + ".");
    }
    return project_from_json(stored);
}

fs::path project_file_path(const fs::path& save_path, std::string_view name) {
    return save_path / (std::string(name) + ".qrss");
}

bool is_project_file_name(std::string_view file_name) {
    // More than five characters means that something stands before the ending: ".qrss" alone is
    // not a project file, "a.qrss" is.
    return file_name.size() > 5 && file_name.ends_with(".qrss");
}

void save_project(const feed_project& project, const fs::path& save_path) {
    std::string text;
    try {
        // The strict handler throws on text that is not valid UTF-8 instead of replacing it. The
        // whole text is made before the file is written, so such a failure leaves an earlier file
        // as it was.
        text = project_to_json(project).dump(1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception& e) {
        throw platform::file_error(e.what());
    }
    platform::write_file_atomically(project_file_path(save_path, project.name), text);
}

feed_project load_project(const fs::path& file) {
    std::error_code ec;
    // Only a plain file: a pipe or a device would never end.
    if (!fs::is_regular_file(file, ec)) refuse("It is not a file that can be read.");
    // The size is compared with the limit before the buffer is allocated, so a huge file costs no
    // memory.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) refuse("It could not be read.");
    if (size > kMaxProjectFileBytes) refuse("The file is larger than a feed project can be.");
    std::ifstream in(file, std::ios::binary);
    if (!in) refuse("It could not be read.");
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that became shorter after file_size ends the read early, which sets eofbit and
    // failbit but not badbit, so it is not refused here.
    if (in.bad()) refuse("It could not be read.");
    // Cuts the buffer to the bytes that arrived, or the parser would meet null characters at its
    // end. An empty file gives an empty text, which parse_project refuses as not JSON.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parse_project(text);
}

}  // namespace quillet::builder
