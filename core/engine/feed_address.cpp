/*
 * Turns typed text into an address to subscribe to, or a refusal, and recognises video channel and
 * podcast pages. check_feed_address trims the text, tests it, takes out any login and last hands
 * the address to video_channel_feed. podcast_page_id stands apart from that path, but shares the
 * host test and the path cutting with it.
 */
#include "core/engine/feed_address.h"

#include "core/net/http.h"
#include "core/settings/services.h"
#include "core/text/address.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <algorithm>

namespace quillet {

std::string podcast_lookup_base() { return service_base(service::podcast_lookup); }
std::string podcast_pages_base() { return service_base(service::podcast_pages); }
std::string video_site_base() { return service_base(service::video_site); }

namespace {
const char* kNoWebScheme = "The URL you have entered does not contain http. this is not allowed.";
const char* kBlanksInside = "The URL you have entered contains spaces or control characters. this is not allowed.";
const char* kTooLong = "The URL you have entered is longer than 2048 characters. this is not allowed.";
const char* kNotAnAddress = "The URL you have entered is not a valid web address. this is not allowed.";

bool is_blank_or_control(char c) {
    // Where char is signed, bytes above 0x7f would be negative without this cast and count as
    // control characters, so UTF-8 text would be refused.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
}

std::string lower_host(std::string_view address) { return text::to_lower_ascii(text::host_of(address)); }

// The path of an address: after its host, before any query or fragment.
std::string_view path_of(std::string_view address) {
    const auto scheme_end = address.find("://");
    // The search starts after "://", or it would stop at the scheme's own slashes.
    const auto start = address.find('/', scheme_end == std::string_view::npos ? 0 : scheme_end + 3);
    if (start == std::string_view::npos) return {};
    const auto end = address.find_first_of("?#", start);
    return address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The site's host without "www.", so that its other hosts (m., music., no prefix) count too.
bool is_on_site(std::string_view address, const std::string& site_base) {
    std::string site = lower_host(site_base);
    if (site.rfind("www.", 0) == 0) site.erase(0, 4);
    const std::string host = lower_host(address);
    // The dot keeps out hosts that merely end alike: for the site "x.y", "m.x.y" counts and
    // "notx.y" does not. Without the empty test, a base with no host would match an address with
    // no host.
    return !site.empty() && (host == site || host.ends_with("." + site));
}
}  // namespace

checked_address check_feed_address(std::string_view typed) {
    const std::string_view text = text::trim_blanks(typed);
    checked_address out;
    // The first test that fails gives the refusal, and the address then stays empty. The size is
    // in bytes after trimming: 2048 passes, 2049 does not.
    if (!text.starts_with("http://") && !text.starts_with("https://")) out.refusal = kNoWebScheme;
    else if (text.size() > kMaxFeedAddressBytes) out.refusal = kTooLong;
    else if (std::any_of(text.begin(), text.end(), is_blank_or_control)) out.refusal = kBlanksInside;
    else if (!utf8::valid(text) || !text::is_web_address(text)) out.refusal = kNotAnAddress;
    if (!out.refusal.empty()) return out;
    // The login must be read before without_userinfo drops it from the address.
    if (const auto written = net::credentials_in(text)) out.written_login.emplace(written->user, written->password);
    out.address = video_channel_feed(text::without_userinfo(text));
    return out;
}

std::string video_channel_feed(const std::string& address) {
    if (address.find("feeds/videos.xml") != std::string::npos) return address;
    const std::string site = video_site_base();
    if (!is_on_site(address, site)) return address;
    const std::string_view path = path_of(address);
    const auto channel = path.find("/channel/");
    if (channel == std::string_view::npos) return address;
    // "/channel/" is 9 characters long, so the path "/channel/AB1/videos" gives "AB1" once the
    // next line cuts at the slash.
    std::string_view id = path.substr(channel + 9);
    id = id.substr(0, id.find('/'));
    if (id.empty()) return address;
    // Building on the site's base gives a page on another of its hosts the same feed address.
    return site + "/feeds/videos.xml?channel_id=" + std::string(id);
}

std::optional<std::string> podcast_page_id(const std::string& address) {
    if (!is_on_site(address, podcast_pages_base()) && !is_on_site(address, podcast_lookup_base())) return std::nullopt;
    const std::string_view path = path_of(address);
    // "/id" may also begin a word: in "/idea/id123" the first match has no digits after it, so the
    // search goes on and finds "123".
    for (auto at = path.find("/id"); at != std::string_view::npos; at = path.find("/id", at + 1)) {
        const std::size_t digits = at + 3;
        std::size_t end = digits;
        while (end < path.size() && path[end] >= '0' && path[end] <= '9') ++end;
        if (end > digits) return std::string(path.substr(digits, end - digits));
    }
    return std::nullopt;
}

}  // namespace quillet
