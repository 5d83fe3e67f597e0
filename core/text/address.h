// Web addresses as text: which ones the program opens or fetches, and their parts.
// The HTTP layer reads addresses with libcurl's own parser before anything goes on
// the wire; these helpers are for deciding and showing.
#pragma once

#include <string>
#include <string_view>

namespace quillet::text {

// Starts with "http://" or "https://" (scheme in any case).
bool has_web_scheme(std::string_view address);

// An http or https address with a host (and a port of digits, if any), free of
// control characters and blanks in its host part.
bool is_web_address(std::string_view address);

// The address without "user:password@"; everything else as it was.
std::string without_userinfo(std::string_view address);

// The host: no user info, no port, no brackets around an IPv6 address, no trailing
// dots. Takes a full address or a bare host.
std::string host_of(std::string_view address_or_host);

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as "%XX":
// safe as one path segment or one query value.
std::string percent_encode(std::string_view text);

}  // namespace quillet::text
