// Splits a host name at its public suffix, the way the common Python splitter
// (tldextract) does by default: only the ICANN section of the Public Suffix List
// counts, and an unknown top-level label is no suffix.
#pragma once

#include <string>
#include <string_view>

namespace quillet::net {

struct domain_parts {
    std::string subdomain;          // "feeds" for feeds.bbci.co.uk
    std::string registered_domain;  // "bbci": without the suffix
    std::string public_suffix;      // "co.uk"
};

// Takes a full address (scheme, user info, port, path, query are ignored) or a
// bare host; the host is lower-cased. Cases without a suffix:
//   an IP address (v4, or v6 without brackets) -> registered_domain = the address;
//   no known suffix ("localhost", "intranet.corp") -> registered_domain = last label,
//     subdomain = the labels before it;
//   a host that is itself a suffix ("co.uk") -> registered_domain empty.
domain_parts split_domain(std::string_view address_or_host);

}  // namespace quillet::net
