/*
 * Hashes bytes piece by piece through OpenSSL and reads the digest out of a checksum file. Both
 * results are lower-case hex, so they can be compared as plain strings.
 */
#include "core/updater/sha256.h"

#include "core/text/ascii.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quillet::updater {

struct sha256::context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~context() { EVP_MD_CTX_free(md); }
};

sha256::sha256() : context_(std::make_unique<context>()) {
    // If this throws, context_ is already built, so its destructor still frees `md`;
    // EVP_MD_CTX_free accepts null.
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
}

// Defined here because unique_ptr needs the complete context type to delete it.
sha256::~sha256() = default;

void sha256::add(std::string_view bytes) {
    if (EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1) throw std::runtime_error("SHA-256 failed.");
}

// Finalising ends the context's use: call this once, after the last add().
std::string sha256::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md, digest, &length) != 1) throw std::runtime_error("SHA-256 failed.");
    return text::lower_hex({digest, length});
}

std::optional<std::string> published_digest(std::string_view body) {
    body = text::trim_blanks(body);
    // Without a blank, find_first_of gives npos and substr takes the whole body, so a bare digest
    // works too.
    const std::string_view word = body.substr(0, body.find_first_of(" \t\r\n"));
    if (word.size() != 64) return std::nullopt;
    for (const char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
    return text::to_lower_ascii(word);
}

}  // namespace quillet::updater
