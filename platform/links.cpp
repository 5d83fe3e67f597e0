/*
 * Judges by text alone whether an address is a web address: the scheme is matched first, then the
 * whole string is scanned for control characters, and last the authority is cut out and checked
 * for a host and a numeric port.
 */
#include "platform/links.h"

#include <algorithm>
#include <cctype>

namespace quillet::platform {
namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool is_control(char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// The host of an authority "user:pass@host:port": not empty, and a port made of digits.
bool has_host(std::string_view authority) {
    if (authority.find(' ') != std::string_view::npos) return false;
    // The last @ ends the user part, so "a@b@host" leaves "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        // close == 1 means empty brackets, "[]".
        if (close == std::string_view::npos || close == 1) return false;
        port = authority.substr(close + 1);
    } else {
        auto colon = authority.find(':');
        if (colon == 0 || authority.empty()) return false;
        if (colon != std::string_view::npos) port = authority.substr(colon);
    }
    if (port.empty()) return true;
    if (port.front() != ':') return false;
    // "host:" passes, as all_of is true for an empty rest.
    port.remove_prefix(1);
    return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_web_address(std::string_view address) {
    std::string_view rest;
    if (starts_with_nocase(address, "http://"))
        rest = address.substr(7);
    else if (starts_with_nocase(address, "https://"))
        rest = address.substr(8);
    else
        return false;
    if (std::any_of(address.begin(), address.end(), is_control)) return false;
    return has_host(rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace quillet::platform
