#include "core/settings/services.h"

#include <cstdlib>

namespace quillet {

std::string service_base(const char* environment_variable, const std::string& default_base) {
    const char* value = std::getenv(environment_variable);
    return value && *value ? std::string(value) : default_base;
}

std::string maker_base() { return service_base("QUILLET_MAKER_BASE", QUILLET_MAKER_BASE); }

}  // namespace quillet
