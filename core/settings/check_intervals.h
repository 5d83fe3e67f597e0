// The check intervals a user can choose, in the order the lists show them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillet {

struct check_interval_choice {
    long long seconds;
    std::string text;
};

inline const std::vector<check_interval_choice>& check_interval_choices() {
    static const std::vector<check_interval_choice> choices = {
        {60, "every minute (not recommended)"},
        {120, "every 2 minutes"},
        {300, "every 5 minutes"},
        {600, "every 10 minutes"},
        {900, "every 15 minutes"},
        {1800, "every 30 minutes"},
        {3600, "hourly"},
        {7200, "2 hourly"},
        {43200, "12 hourly"},
        {86400, "every day"},
        {604800, "every week"},
    };
    return choices;
}

}  // namespace quillet
