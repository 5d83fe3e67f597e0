// How long the updater's requests may take: none of them may hang for ever.
#pragma once

#include "core/net/http.h"

namespace quillet::updater {

struct request_limits {
    long connect_timeout_s = 10;
    long stall_time_s = 30;     // slower than a byte a second for this long ends the transfer
    long total_timeout_s = 60;  // 0 = none
};

// The version file and the published checksum: small answers.
inline constexpr request_limits kSmallAnswerLimits{10, 30, 60};
// The installer: large, so only the stall limit and a generous whole.
inline constexpr request_limits kInstallerLimits{10, 30, 3600};

inline void apply_limits(const request_limits& limits, net::request& req) {
    req.connect_timeout_s = limits.connect_timeout_s;
    req.low_speed_time_s = limits.stall_time_s;
    req.low_speed_bytes_per_s = 1;
    req.total_timeout_s = limits.total_timeout_s;
}

}  // namespace quillet::updater
