// SHA-256 over bytes that arrive in pieces, and the digest a server publishes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::updater {

class sha256 {
public:
    sha256();
    ~sha256();
    sha256(const sha256&) = delete;
    sha256& operator=(const sha256&) = delete;

    void add(std::string_view bytes);
    // The digest of everything added, as 64 lower-case hex digits. Ends the hashing.
    std::string hex_digest();

private:
    struct context;
    std::unique_ptr<context> context_;
};

// The digest of a published checksum file: its first word, 64 hex digits in either
// case (as sha256sum writes it, with or without the file name after it), in lower case.
std::optional<std::string> published_digest(std::string_view body);

}  // namespace quillet::updater
