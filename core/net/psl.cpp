/*
 * Splits the host of an address into public suffix, the one label before it, and whatever stands
 * further left. The host is lowercased first, and an IP address is returned whole as the
 * registered domain. Otherwise the host is tested from its full length down, a label at a time,
 * against a suffix list loaded on first use and kept for the process.
 */
#include "core/net/psl.h"

#include "core/text/address.h"
#include "core/text/ascii.h"

#include <arpa/inet.h>
#include <libpsl.h>

namespace quillet::net {

namespace {

const psl_ctx_t* suffix_list() {
    // Loaded once; the system list when it is newer than the built-in one.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

bool is_ip_address(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::string lower_host(const std::string& host) {
    char* lowered = nullptr;
    if (psl_str_to_utf8lower(host.c_str(), "utf-8", nullptr, &lowered) == PSL_SUCCESS && lowered) {
        std::string out(lowered);
        psl_free_string(lowered);
        return out;
    }
    // Reached when libpsl cannot convert the host; only ASCII letters are lowered then.
    return text::to_lower_ascii(host);
}

// Offset of the longest public suffix in host, or host.size() when there is none.
std::size_t suffix_start(const std::string& host) {
    for (std::size_t start = 0; start < host.size();) {
        // Without the star rule an unlisted last label is no suffix, and the ICANN type leaves out
        // privately registered suffixes.
        if (psl_is_public_suffix2(suffix_list(), host.c_str() + start, PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE))
            return start;
        const auto dot = host.find('.', start);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return host.size();
}

}  // namespace

domain_parts split_domain(std::string_view address_or_host) {
    const std::string host = lower_host(text::host_of(address_or_host));
    if (host.empty()) return {};
    if (is_ip_address(host)) return {"", host, ""};

    const std::size_t suffix = suffix_start(host);
    domain_parts parts;
    if (suffix < host.size()) parts.public_suffix = host.substr(suffix);
    std::string rest = host.substr(0, suffix);
    if (!parts.public_suffix.empty() && !rest.empty()) rest.pop_back();  // the joining dot
    const auto dot = rest.rfind('.');
    // For "a.b.co.uk" the suffix starts at 4 and rest is "a.b", giving "b" here and "a" as
    // subdomain; a bare "co.uk" leaves both empty.
    parts.registered_domain = dot == std::string::npos ? rest : rest.substr(dot + 1);
    if (dot != std::string::npos) parts.subdomain = rest.substr(0, dot);
    return parts;
}

}  // namespace quillet::net
