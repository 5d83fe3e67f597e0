/*
 * Pairs a service with an environment variable and a built-in address, and gives the variable's
 * text when it holds any. The environment is asked again at each call, so no address is cached
 * here.
 */
#include "core/settings/services.h"

#include <cstdlib>

namespace quillet {

namespace {
struct service_address {
    const char* environment_variable;
    const char* real_base;
};

service_address address_of(service which) {
    switch (which) {
        case service::directory: return {"QUILLET_DIRECTORY_BASE", "https://api.podcastindex.org"};
        case service::feed_search: return {"QUILLET_SEARCH_BASE", "https://cloud.feedly.com"};
        case service::charts: return {"QUILLET_CHARTS_BASE", "https://rss.applemarketingtools.com"};
        case service::podcast_lookup: return {"QUILLET_LOOKUP_BASE", "https://itunes.apple.com"};
        case service::podcast_pages: return {"QUILLET_PODCAST_PAGES_BASE", "https://podcasts.apple.com"};
        case service::video_site: return {"QUILLET_VIDEO_SITE_BASE", "https://www.youtube.com"};
        case service::maker: return {"QUILLET_MAKER_BASE", QUILLET_MAKER_BASE};
    }
    // Reached only by a value that is no enumerator: the switch has no default, which lets a
    // compiler warn when a new service lacks a case.
    return {"", ""};
}
}  // namespace

std::string service_base(service which) {
    const service_address address = address_of(which);
    const char* value = std::getenv(address.environment_variable);
    return value && *value ? std::string(value) : std::string(address.real_base);
}

}  // namespace quillet
