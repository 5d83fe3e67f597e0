// Reads the feeds of an OPML file, or of any XML file that lists feeds as `outline`
// elements with an `xmlUrl`, the way other feed readers write them. The file is parsed
// as XML in its declared encoding, forgiving broken markup, without touching the
// network and without loading a DTD or external entities.
#pragma once

#include "core/exchange/import_list.h"

#include <string>
#include <string_view>

namespace quillet {

struct feed_list_reading {
    import_list list;
    std::string refusal;  // why the whole file was refused (then the list is empty), or ""
};

// Each outline with an address gives an entry, in document order: its `title`, else
// its `text`, else the title of a folder outline just before it names the feed. An
// address that names an entity the file does not hold is left out. A file whose
// entities would expand it to many times its size is refused.
feed_list_reading read_opml(std::string_view bytes);

}  // namespace quillet
