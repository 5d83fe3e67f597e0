// The outside services the program talks to. Each has its real address as the default
// and an environment override, so tests talk only to stand-ins on loopback. This is
// the one list of them.
#pragma once

#include <string>

namespace quillet {

enum class service {
    directory,       // the podcast directory: QUILLET_DIRECTORY_BASE
    feed_search,     // the feed search service: QUILLET_SEARCH_BASE
    charts,          // the chart service: QUILLET_CHARTS_BASE
    podcast_lookup,  // the chart site's podcast look-up: QUILLET_LOOKUP_BASE
    podcast_pages,   // the chart site's podcast pages: QUILLET_PODCAST_PAGES_BASE
    video_site,      // the video site whose channel pages become feeds: QUILLET_VIDEO_SITE_BASE
    // The maker's server (update check, installer, feedback, web pages): QUILLET_MAKER_BASE.
    // Its default is a build setting, empty unless the build names it. Empty: this build
    // has no maker's site, and nothing is sent to one.
    maker,
};

// The base address of a service: its environment variable when that is set and not
// empty, else its real address.
std::string service_base(service which);

}  // namespace quillet
