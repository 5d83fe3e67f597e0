// Request headers of a common browser, for page look-ups, episode downloads and
// streams, whose servers often refuse anything else. The HTTP layer picks the
// encoding itself, so none is named here.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillet::net {

inline const std::vector<std::pair<std::string, std::string>>& browser_headers() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"User-Agent",
         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/91.0.4472.124 "
         "Safari/537.36"},
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8"},
        {"Accept-Language", "en-US,en;q=0.5"},
        {"Connection", "keep-alive"},
        {"Upgrade-Insecure-Requests", "1"},
        {"Cache-Control", "max-age=0"},
        {"Pragma", "no-cache"},
    };
    return headers;
}

// The headers as the block that follows a stream's address: CR LF, then "name: value" CR LF each.
inline std::string browser_header_block() {
    std::string block = "\r\n";
    for (const auto& [name, value] : browser_headers()) block += name + ": " + value + "\r\n";
    return block;
}

// Streams opened by address wait at most this long for the server.
inline constexpr int kStreamTimeoutMs = 15000;

}  // namespace quillet::net
