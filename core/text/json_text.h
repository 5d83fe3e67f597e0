// JSON text of a value, the same to the byte as the library's dump() without indent,
// written faster: texts are copied in runs between the bytes that need escaping,
// where the library decodes and copies them a byte at a time.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quillet::text {

// Throws as dump() does for a text that is not valid UTF-8.
void append_json(std::string& out, const nlohmann::ordered_json& value);

}  // namespace quillet::text
