// Per-user protection of stored secrets (feed passwords, tokens, API secrets).
//
// Secrets are sealed with AES-256-GCM under a random key kept in config_dir()/"secret.key"
// (mode 0600). The stored form is "qp1:" + base64(nonce | ciphertext | tag).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillet::platform {

class protect_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Seals plain; makes the key file on first use. Throws protect_error when no key can be had.
std::string protect(std::string_view plain);

// Opens a value made by protect(). Throws protect_error for any other form, a wrong key,
// a changed value or a missing or unreadable key file.
std::string unprotect(std::string_view stored);

// True when stored has the shape of protect()'s output; says nothing about the key.
bool is_protected(std::string_view stored);

// Reads the older zlib-compressed password form. Throws protect_error on bad or oversized data.
std::string inflate_legacy(std::string_view zlib_bytes);

}  // namespace quillet::platform
