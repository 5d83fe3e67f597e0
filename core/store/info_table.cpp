#include "core/store/info_table.h"

#include "core/state/app_state.h"
#include "core/store/feed_store.h"
#include "core/store/store_error.h"
#include "core/store/stored_json.h"
#include "platform/files.h"

#include <mutex>
#include <random>

namespace fs = std::filesystem;

namespace quillet {

std::string without_query(const std::string& text) { return text.substr(0, text.find('?')); }

std::string random_file_prefix() {
    static thread_local std::mt19937 rng(std::random_device{}());
    static const char* lower = "abcdefghijklmnopqrstuvwxyz";
    static const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWYXZ";
    std::uniform_int_distribution<int> kind(1, 3), letter(0, 25), digit(0, 9);
    std::string out;
    for (int i = 0; i < 15; ++i) {
        switch (kind(rng)) {
            case 1: out += lower[letter(rng)]; break;
            case 2: out += upper[letter(rng)]; break;
            default: out += static_cast<char>('0' + digit(rng)); break;
        }
    }
    return out;
}

ordered_json read_info_table(const fs::path& folder) {
    const fs::path file = folder / "info.table";
    std::error_code ec;
    if (!fs::exists(file, ec)) return ordered_json::object();
    ordered_json table;
    try {
        table = read_stored_json(file);
    } catch (const store_error&) {
        throw store_error("The information table of " + folder.string() + " could not be read.");
    }
    if (!table.is_object()) throw store_error("The information table of " + folder.string() + " is damaged.");
    return table;
}

ordered_json change_info_table(app_state& state, const std::string& key,
                               const std::function<void(ordered_json&)>& change) {
    return change_info_table(feed_folder(state, key), change);
}

ordered_json change_info_table(const fs::path& folder, const std::function<void(ordered_json&)>& change) {
    std::lock_guard lock(folder_lock(folder));
    ordered_json table = read_info_table(folder);
    const ordered_json before = table;
    change(table);
    std::error_code ec;
    if (table != before && fs::is_directory(folder, ec))
        platform::write_file_atomically(folder / "info.table", table.dump());
    return table;
}

namespace {
bool has_known_extension(const std::string& name) {
    if (name.find('.') == std::string::npos) return false;
    for (const std::string ext : {"wav", "mp3", "ogg", "mp4", "m4a", "flac"})
        if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

// " (2)", " (3)"... go before the extension.
std::string numbered(const std::string& name, int n) {
    const std::string cut = without_query(name);
    const std::string rest = name.substr(cut.size());
    const auto dot = cut.rfind('.');
    const std::string stem = dot == std::string::npos ? cut : cut.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : cut.substr(dot);
    return stem + " (" + std::to_string(n) + ")" + ext + rest;
}

bool name_taken(const ordered_json& table, const std::string& name, const fs::path& downloads) {
    const std::string cut = without_query(name);
    for (const auto& [address, value] : table.items())
        if (address != "lpq" && value.is_string() && without_query(value.get<std::string>()) == cut) return true;
    std::error_code ec;
    return fs::exists(downloads / cut, ec);
}
}  // namespace

std::string episode_file_name(app_state& state, const std::string& key, const std::string& url,
                              const std::optional<std::string>& title) {
    return episode_file_name(feed_folder(state, key), url, title);
}

std::string episode_file_name(const fs::path& folder, const std::string& url, const std::optional<std::string>& title) {
    const fs::path downloads = folder / "downloads";
    std::string name;
    change_info_table(folder, [&](ordered_json& table) {
        if (const auto it = table.find(url); it != table.end() && it->is_string()) {
            name = it->get<std::string>();
            return;
        }
        const auto slash = url.find_last_of('/');
        std::string base =
            title ? *title : random_file_prefix() + " " + url.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!has_known_extension(base)) base += ".mp3";
        name = base;
        for (int n = 2; name_taken(table, name, downloads); ++n) name = numbered(base, n);
        table[url] = name;
    });
    return without_query(name);
}

}  // namespace quillet
