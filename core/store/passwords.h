// Feed passwords as the store keeps them: in the per-user protected form, never in
// the clear. Records of older versions hold a zlib-compressed form, still read.
#pragma once

#include <string>

namespace quillet {

std::string protect_password(const std::string& password);
// The password in the clear; throws store_error for a value that is neither form or
// whose key is gone.
std::string read_password(const std::string& stored);
bool is_protected_password(const std::string& stored);

}  // namespace quillet
