// Feed addresses as people type them and outside lists supply them: which ones the
// program subscribes to, and the pages it knows how to turn into feed addresses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillet {

// Longer addresses are refused: no feed needs one, and they end up in file names and boxes.
inline constexpr std::size_t kMaxFeedAddressBytes = 2048;

// The chart site's podcast look-up, its podcast pages and the video site. Each is the
// real service unless the environment names a stand-in (for tests).
std::string podcast_lookup_base();  // QUILLET_LOOKUP_BASE
std::string podcast_pages_base();   // QUILLET_PODCAST_PAGES_BASE
std::string video_site_base();      // QUILLET_VIDEO_SITE_BASE

struct checked_address {
    std::string address;   // what to subscribe to; never with a user name or password in it
    std::string refusal;   // why the text was refused; empty when it was accepted
    // A user name and password that were written in the address, taken out of it.
    std::optional<std::pair<std::string, std::string>> written_login;
};

// Blanks around the text are dropped; it must then be an http:// or https:// address
// with a host, without blanks or control characters inside and not overlong. A video
// channel page becomes its channel's feed address.
checked_address check_feed_address(std::string_view typed);

// The feed address of a video channel page; any other address as it is.
std::string video_channel_feed(const std::string& address);

// The podcast's number when the address is one of the chart site's podcast pages.
std::optional<std::string> podcast_page_id(const std::string& address);

}  // namespace quillet
