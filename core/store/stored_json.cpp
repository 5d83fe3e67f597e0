#include "core/store/stored_json.h"

#include "core/store/store_error.h"
#include "platform/files.h"

namespace quillet {

namespace {
struct too_deep {};
}  // namespace

ordered_json parse_stored_json(std::string_view text) {
    try {
        return ordered_json::parse(text, [](int depth, ordered_json::parse_event_t, ordered_json&) {
            if (depth > kMaxStoredDepth) throw too_deep{};
            return true;
        });
    } catch (const too_deep&) {
        throw store_error("The file nests deeper than a stored file can.");
    } catch (const nlohmann::json::exception& e) {
        throw store_error(std::string("The file is not readable JSON: ") + e.what());
    }
}

ordered_json read_stored_json(const std::filesystem::path& file) {
    try {
        return parse_stored_json(platform::read_file(file));
    } catch (const platform::file_error& e) {
        throw store_error(e.what());
    }
}

}  // namespace quillet
