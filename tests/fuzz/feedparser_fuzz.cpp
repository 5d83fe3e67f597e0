// Any bytes, with or without a content type and a document address: parse() must return
// without throwing, and what it returns must be storable as JSON (valid UTF-8 throughout).
#include "core/feedparser/feedparser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The content types a server most often sends with feeds, and none at all.
constexpr std::string_view content_types[] = {"", "application/rss+xml", "text/xml", "text/html; charset=utf-8",
                                              "application/atom+xml; charset=iso-8859-1"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The whole input is the document, so that seed feeds stay intact; its length picks
    // the options.
    quillet::feedparser::parse_options options;
    options.content_type = content_types[size % std::size(content_types)];
    if (size / std::size(content_types) % 2) options.base_url = "https://user:secret@example.com/feeds/rss.xml";
    const quillet::parsed_feed result =
        quillet::feedparser::parse(std::string_view(reinterpret_cast<const char*>(data), size), options);
    (void)quillet::to_json(result).dump();
    return 0;
}
