/*
 * Takes web addresses apart by searching the text, without decoding or normalising it. The public
 * functions share one path: authority_start skips the scheme, authority_of cuts out the part up to
 * the path, query or fragment, and user info and port are then split off that part.
 */
#include "core/text/address.h"

#include "core/text/ascii.h"

#include <algorithm>

namespace quillet::text {

namespace {
bool is_control(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20, so UTF-8
    // text would count as control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// Where the authority ("user:pass@host:port") starts: after "scheme://", else 0.
std::size_t authority_start(std::string_view address) {
    const auto sep = address.find("://");
    return sep == std::string_view::npos ? 0 : sep + 3;
}

std::string_view authority_of(std::string_view address) {
    const std::size_t start = authority_start(address);
    const auto end = address.find_first_of("/?#", start);
    return address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string_view without_userinfo_part(std::string_view authority) {
    // The last "@" counts, so a password that holds one goes too: "u:p@x@h" leaves "h".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return authority;
}

bool has_valid_host(std::string_view authority) {
    if (authority.find(' ') != std::string_view::npos) return false;
    authority = without_userinfo_part(authority);
    // Keeps its colon until the check below: "h:80" and "[::1]:80" both give ":80". An empty port,
    // as in "h:", is accepted.
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        port = authority.substr(close + 1);
    } else {
        const auto colon = authority.find(':');
        if (colon == 0 || authority.empty()) return false;
        if (colon != std::string_view::npos) port = authority.substr(colon);
    }
    if (port.empty()) return true;
    if (port.front() != ':') return false;
    port.remove_prefix(1);
    return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool has_web_scheme(std::string_view address) {
    return starts_with_ignoring_ascii_case(address, "http://") || starts_with_ignoring_ascii_case(address, "https://");
}

bool is_web_address(std::string_view address) {
    if (!has_web_scheme(address)) return false;
    if (std::any_of(address.begin(), address.end(), is_control)) return false;
    return has_valid_host(authority_of(address));
}

std::string without_userinfo(std::string_view address) {
    if (address.find("://") == std::string_view::npos) return std::string(address);
    const std::size_t start = authority_start(address);
    const std::string_view authority = authority_of(address);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, start)) + std::string(address.substr(start + at + 1));
}

std::string host_of(std::string_view address_or_host) {
    std::string_view host = without_userinfo_part(authority_of(address_or_host));
    if (host.starts_with('[')) return std::string(host.substr(1, host.find(']') - 1));
    // Only a single colon marks a port. An IPv6 address without brackets has several and stays
    // whole.
    if (std::count(host.begin(), host.end(), ':') == 1) host = host.substr(0, host.find(':'));
    while (host.ends_with('.')) host.remove_suffix(1);
    return std::string(host);
}

std::string percent_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The shift and mask below need an unsigned value as index. "%" is encoded as well, so
        // encoding twice turns a blank into "%2520".
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0f];
        }
    }
    return out;
}

}  // namespace quillet::text
