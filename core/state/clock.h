// The clock of due times: seconds since the epoch, with fraction.
#pragma once

#include <chrono>

namespace quillet {

inline double epoch_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace quillet
