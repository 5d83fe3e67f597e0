// Which addresses the program may open in a browser or fetch.
#pragma once

#include <string_view>

namespace quillet::platform {

// An http:// or https:// address (scheme in any case) with a host, free of control characters.
bool is_web_address(std::string_view address);

}  // namespace quillet::platform
