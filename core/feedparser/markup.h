// Address resolution and the small amount of HTML handling the feed reader needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet::feedparser::detail {

// Resolves ref against base the way Python's urljoin does (schemes without a
// hierarchy, such as "tag:" and "urn:", are left alone).
std::string join_uri(std::string_view base, std::string_view ref);

// join_uri on ref itself, which most links (absolute already) leave as they are.
void resolve_against(std::string_view base, std::string& ref);

// join_uri, but "" when the result uses a scheme not safe to follow (javascript:, data:, ...).
std::string join_uri_safely(std::string_view base, std::string_view ref);

// Outside text for a message: printable ASCII kept, anything else as "?".
std::string printable(std::string_view text);

// Rewrites the link attributes (a href, img src, ...) of HTML markup against base.
std::string resolve_links_in_html(std::string html, std::string_view base);

// The UTF-8 text of an HTML entity name ("nbsp" -> U+00A0), or nothing.
std::optional<std::string> html_entity(std::string_view name);

std::string utf8_of(unsigned code_point);

// Appends text with C1 control characters (U+0080-U+009F) read as the Windows-1252
// characters they nearly always are (curly quotes, dashes, the euro sign).
void append_demoronized(std::string& out, std::string_view text);

// Escapes & < > (and " when quote is set).
std::string xml_escape(std::string_view text, bool quote = false);

}  // namespace quillet::feedparser::detail
