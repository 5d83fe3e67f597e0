// Picks the character encoding of a feed document the way the Python feed-parsing
// library does (BOM, XML declaration and HTTP charset, following RFC 3023, except that
// a BOM or UTF-16/32 start beats the us-ascii of a text/* type without a charset) and
// converts the document to UTF-8, falling back to other encodings when the chosen one fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::feedparser::detail {

struct decoded_document {
    // The document in UTF-8, without a byte-order mark.
    std::string_view utf8() const { return kept ? *kept : converted; }
    std::optional<std::string_view> kept;  // the given bytes, when they were UTF-8 already
    std::string converted;                 // otherwise
    std::string encoding;   // what it was decoded from, lower case ("" when nothing worked)
    std::string problem;    // why the document counts as malformed ("" when it does not)
};

// `bytes` must outlive the result.
decoded_document decode_document(std::string_view bytes, std::string_view content_type);

}  // namespace quillet::feedparser::detail
