// Reads the feeds of an OPML file, or of any XML file that lists feeds as `outline`
// elements with an `xmlUrl`, the way other feed readers write them. The file is parsed
// as XML in its declared encoding, forgiving broken markup, without touching the
// network and without loading a DTD or external entities.
#pragma once

#include "core/exchange/import_list.h"

#include <string_view>

namespace quillet {

// Each outline with an address gives an entry, in document order: its `title`, else
// its `text`, else the title of a folder outline just before it names the feed.
import_list read_opml(std::string_view bytes);

}  // namespace quillet
