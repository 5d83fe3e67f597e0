// A feed's parse on demand, for the screens that show its content.
#include "window/wxe.h"

namespace quillet {

std::shared_ptr<const parsed_feed> Mywin::load_feed(const std::string& key) {
    auto parsed = wxe::cached_feed(key);
    return parsed ? parsed : wxe::failed_feed();
}

}  // namespace quillet
