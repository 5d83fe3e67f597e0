// A stored file that could not be read, decoded or written; the message says which.
#pragma once

#include <stdexcept>

namespace quillet {

struct store_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace quillet
