// Text from feeds and files as the window shows it: UTF-8 into the toolkit's strings,
// without the direction controls that could make it read as something else.
#pragma once

#include "core/text/utf8.h"

#include <wx/string.h>

#include <string_view>

namespace quillet::ui {

inline wxString shown_text(std::string_view utf8) { return wxString::FromUTF8(utf8::without_direction_overrides(utf8)); }

// Text that names files or folders, whose bytes may be no UTF-8 (a folder copied from
// another system): read as Latin-1 where they are not, since the toolkit shows no invalid
// text at all, and a screen reader would read nothing.
inline wxString shown_file_text(std::string_view text) {
    return wxString::FromUTF8(utf8::read_invalid_as_latin1(text));
}

}  // namespace quillet::ui
