// Text from feeds and files as the window shows it: UTF-8 into the toolkit's strings,
// without the direction controls that could make it read as something else.
#pragma once

#include "core/text/utf8.h"

#include <wx/string.h>

#include <string_view>

namespace quillet::ui {

inline wxString shown_text(std::string_view utf8) { return wxString::FromUTF8(utf8::without_direction_overrides(utf8)); }

}  // namespace quillet::ui
